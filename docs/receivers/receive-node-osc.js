// Corvane Tracker receiver with node-osc (npm install node-osc). Prints every message:
//   node receive-node-osc.js [PORT]      (default 7770)
const { Server } = require("node-osc");

const port = Number(process.argv[2] || 7770);
const server = new Server(port, "0.0.0.0");

// The tracker sends every message inside a bundle, and node-osc hands bundles only to the "bundle"
// event: a "message" handler alone would see nothing. Each element is [address, ...arguments].
server.on("bundle", (bundle) => {
  for (const element of bundle.elements) {
    if (Array.isArray(element)) console.log(...element);
  }
});
server.on("error", (error) => console.error(`receive-node-osc: ${error.message}`));
