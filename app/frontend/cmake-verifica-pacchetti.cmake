# Stops the front-end build with a plain message when the npm packages have not been installed yet.
if(NOT EXISTS "${DIR}/node_modules/.bin/vite")
  message(FATAL_ERROR "front end: npm packages missing in ${DIR}/node_modules; run scripts/install-deps")
endif()
