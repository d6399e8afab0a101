// Test set-up: the machine runs many test suites at once, so waits allow for a slow rendering.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 15000 });
