// A stand-in for WebKitWebDriver, for the harness's own tests: it answers /status at once and then, by its
// first argument, never answers the new-session request ("sessione-bloccata") or creates the session and
// never answers any later command ("comandi-bloccati"). Requests left unanswered stay open.
import http from "node:http";

const [modo, ...resto] = process.argv.slice(2);
const porta = Number(resto.find((a) => a.startsWith("--port="))?.slice("--port=".length));
const rispondi = (res, valore) => {
  res.writeHead(200, { "Content-Type": "application/json; charset=utf-8" });
  res.end(JSON.stringify({ value: valore }));
};
http
  .createServer((req, res) => {
    req.resume();
    if (req.method === "GET" && req.url === "/status") return rispondi(res, { ready: true, message: "" });
    if (req.method === "POST" && req.url === "/session" && modo === "comandi-bloccati")
      return req.on("end", () => rispondi(res, { sessionId: "finta", capabilities: { browserName: "Quorvel" } }));
    // Anything else is never answered.
  })
  .listen(porta, "127.0.0.1");
