// Corvane Tracker receiver with osc.js (npm install osc). Prints every message with its type tags:
//   node receive-osc-js.js [PORT]      (default 7770)
const osc = require("osc");

const port = Number(process.argv[2] || 7770);
// metadata: true keeps each argument's OSC type ("i" or "f") beside its value.
const udp = new osc.UDPPort({ localAddress: "0.0.0.0", localPort: port, metadata: true });

// osc.js opens each bundle and fires "message" for every message in it.
udp.on("message", (message) => {
  const types = message.args.map((arg) => arg.type).join("");
  console.log(message.address, types, ...message.args.map((arg) => arg.value));
});
udp.on("error", (error) => console.error(`receive-osc-js: ${error.message}`));
udp.open();
