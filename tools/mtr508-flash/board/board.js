// The station's board: follows /events (each event the board's whole state, as /status.json) and
// draws a tile per slot. Nothing here can change the station.
"use strict";

const hints = {
  waiting: "waiting for a device",
  writing: "",
  done: "take it off",
  failed: "write it again",
  refused: "not written",
};

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A device's text with its control characters escaped, as the command line prints it.
function printable(text) {
  const named = { "\r": "\\r", "\n": "\\n", "\t": "\\t" };
  return text.replace(/[\x00-\x1f\x7f-\x9f]/g, (c) => {
    if (named[c]) return named[c];
    const code = c.charCodeAt(0);
    return code < 0x80 ? "\\x" + code.toString(16).padStart(2, "0") : "\\u" + code.toString(16).padStart(4, "0");
  });
}

// Why a slot or a record failed: the tag, its English gist, and the device's or the system's own
// text.
function reason(className, tag, gist, text) {
  const node = element(className, "reason");
  if (tag !== null) {
    node.append(element("code", "tag", tag), element("span", "gist", gist));
  }
  if (text !== null) node.append(element("div", "text", printable(text)));
  return node;
}

function yieldText(value) {
  return value === null ? "-" : value + " %";
}

function tile(slot) {
  const node = element("section", "tile");
  node.dataset.state = slot.state;
  node.dataset.port = slot.port;
  const head = element("div", "head");
  head.append(element("span", "label", slot.slot === null ? "" : slot.slot), element("span", "port", slot.port));
  node.append(head);
  const state = element("div", "state", slot.state === "writing" ? "writing " + slot.percent + " %" : slot.state);
  node.append(state);
  if (slot.state === "writing") {
    const bar = element("div", "bar");
    const fill = element("div");
    fill.style.width = slot.percent + "%";
    bar.append(fill);
    node.append(bar);
  }
  if (hints[slot.state]) node.append(element("div", "hint", hints[slot.state]));
  if (slot.tag !== null || slot.reason !== null) node.append(reason("div", slot.tag, slot.gist, slot.reason));
  const counts = element("div", "counts");
  const count = (name, value) => {
    const span = element("span", "", name + " ");
    span.append(element("b", "", String(value)));
    return span;
  };
  counts.append(count("written", slot.written), count("failed", slot.failed), count("yield", yieldText(slot.yield)));
  if (slot.description !== null) counts.append(count("device", printable(slot.description)));
  node.append(counts);
  return node;
}

function record(entry) {
  const row = element("tr");
  row.dataset.outcome = entry.outcome;
  const ended = entry.ended.length >= 19 ? entry.ended.substring(11, 19) : entry.ended;
  row.append(element("td", "", ended), element("td", "", entry.slot === null ? entry.port : entry.slot),
             element("td", "outcome", entry.outcome), element("td", "", printable(entry.description || "-")),
             element("td", "", entry.duration_s.toFixed(1) + " s"), reason("td", entry.tag, entry.gist, entry.reason));
  return row;
}

const drawn = { slots: [], records: "" };

function draw(board) {
  const firmware = board.firmware;
  if (firmware) {
    document.getElementById("fw-name").textContent = firmware.name;
    document.getElementById("fw-version").textContent = firmware.version;
    document.getElementById("fw-hash").textContent = firmware.image_sha256;
  }
  document.getElementById("total-written").textContent = board.totals.written;
  document.getElementById("total-failed").textContent = board.totals.failed;
  document.getElementById("total-yield").textContent = yieldText(board.totals.yield);
  // Only what changed is drawn again: most events move one slot's percent.
  const slots = document.getElementById("slots");
  const texts = board.slots.map((slot) => JSON.stringify(slot));
  if (drawn.slots.length !== texts.length) {
    slots.replaceChildren(...board.slots.map(tile));
  } else {
    texts.forEach((text, i) => {
      if (drawn.slots[i] !== text) slots.children[i].replaceWith(tile(board.slots[i]));
    });
  }
  drawn.slots = texts;
  const records = JSON.stringify(board.records);
  if (drawn.records !== records) {
    document.getElementById("records").replaceChildren(...board.records.map(record));
    drawn.records = records;
  }
  if (!board.running) link("ended", "station ended");
}

function link(state, text) {
  const node = document.getElementById("link");
  node.dataset.state = state;
  node.textContent = text;
}

let ended = false;
// How soon a page that was refused (the board open on too many pages) asks again.
const refusedRetryMs = 10000;

function follow() {
  const events = new EventSource("/events");
  events.onopen = () => link("live", "live");
  events.onmessage = (event) => {
    const board = JSON.parse(event.data);
    ended = !board.running;
    draw(board);
  };
  events.onerror = () => {
    // A stream that broke is asked for again by the browser itself; one that was refused is not.
    if (events.readyState === EventSource.CLOSED && !ended) {
      link("lost", "not served (too many pages open?): trying again");
      // Meanwhile the state as it is now, not followed.
      fetch("/status.json").then((answer) => answer.json()).then(draw).catch(() => {});
      setTimeout(follow, refusedRetryMs);
      return;
    }
    // After the station's end there is nothing to come back to.
    link("lost", ended ? "station ended: connection lost" : "connection lost");
  };
}

follow();
