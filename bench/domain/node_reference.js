// Reference figures in Node: JSON.parse plus the same record validation and newest-first sort as
// the client's load, and JSON.stringify of the snapshot.
//   node node_reference.js FILE load|write REPEATS   -> prints one time in ms per line
'use strict';
const fs = require('fs');

function fail(message) { throw new Error(message); }
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const blank = (s) => s.trim().length === 0;
const isoRe = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$/;
function parseDate(s) {
  const m = isoRe.exec(s);
  if (!m) return null;
  const t = Date.parse(m[8] ? s.replace(' ', 'T') : s);
  return Number.isNaN(t) ? null : t;
}
const requiredMap = (o, k) => isObject(o[k]) ? o[k] : fail(k + ' must be an object');
const requiredString = (o, k) => (typeof o[k] === 'string' && !blank(o[k])) ? o[k] : fail(k + ' must be a non-empty string');
const string = (o, k) => typeof o[k] === 'string' ? o[k] : fail(k + ' must be a string');
const nonNegInt = (o, k) => (typeof o[k] === 'number' && Number.isInteger(o[k]) && o[k] >= 0) ? o[k] : fail(k + ' must be a non-negative integer');
const posInt = (o, k) => (typeof o[k] === 'number' && Number.isInteger(o[k]) && o[k] > 0) ? o[k] : fail(k + ' must be a positive integer');
function requiredDate(o, k) { const s = requiredString(o, k); const d = parseDate(s); return d === null ? fail(k + ' must be an ISO date') : d; }

function parseOrder(order) {
  const client = requiredMap(order, 'client');
  if (!Array.isArray(order.items)) fail('items must be a list');
  const agreed = nonNegInt(order, 'agreedAmountKopecks');
  let total = 0;
  for (const item of order.items) {
    if (!isObject(item)) fail('item must be an object');
    if (!(typeof item.quantity === 'number' && item.quantity > 0)) fail('item quantity must be positive');
    const price = nonNegInt(item, 'priceKopecks');
    const line = item.quantity * price;
    total += Math.sign(line) * Math.round(Math.abs(line));
  }
  const result = {
    id: requiredString(order, 'id'), number: posInt(order, 'number'), status: requiredString(order, 'status'),
    clientName: requiredString(client, 'name'), clientPhone: requiredString(client, 'phone'),
    device: requiredString(order, 'device'), malfunction: requiredString(order, 'malfunction'),
    createdAt: requiredDate(order, 'createdAt'),
  };
  requiredDate(order, 'updatedAt');
  const d = order.deadlineAt;
  result.deadlineAt = (d === null || d === undefined) ? null
    : (typeof d === 'string' && parseDate(d) !== null ? parseDate(d) : fail('deadlineAt must be an ISO date or null'));
  string(order, 'storageCapacity');
  result.serialNumber = string(order, 'serialNumber');
  string(order, 'manager');
  result.technician = string(order, 'technician');
  string(order, 'location');
  result.amountKopecks = order.items.length ? total : agreed;
  result.paidKopecks = nonNegInt(order, 'paidKopecks');
  result.raw = Object.assign({}, order);
  return result;
}

function loadWorkspace(text) {
  const answer = JSON.parse(text);
  const snapshot = requiredMap(answer, 'snapshot');
  if (!Array.isArray(snapshot.orders)) fail('snapshot.orders must be a list');
  const orders = snapshot.orders.map((o) => isObject(o) ? parseOrder(o) : fail('order must be an object'));
  if (typeof answer.readOnly !== 'boolean') fail('readOnly must be a boolean');
  const profile = snapshot.organizationProfile;
  const name = isObject(profile) ? string(profile, 'name').trim() : '';
  const version = posInt(answer, 'version');
  orders.sort((a, b) => b.createdAt - a.createdAt);
  return { orders, version, readOnly: answer.readOnly, organizationName: name || 'Veldorn', snapshot: Object.assign({}, snapshot) };
}

module.exports = { loadWorkspace };

if (require.main === module) {
  const [file, mode, repeatsText] = process.argv.slice(2);
  const text = fs.readFileSync(file, 'utf8');
  const repeats = Number(repeatsText || 1);
  if (mode === 'load') {
    for (let i = 0; i < repeats; i++) {
      const t0 = process.hrtime.bigint();
      const ws = loadWorkspace(text);
      const t1 = process.hrtime.bigint();
      if (ws.orders.length === 0) fail('empty');
      console.log((Number(t1 - t0) / 1e6).toFixed(1));
    }
  } else if (mode === 'write') {
    const ws = loadWorkspace(text);
    for (let i = 0; i < repeats; i++) {
      const t0 = process.hrtime.bigint();
      const out = JSON.stringify(ws.snapshot);
      const t1 = process.hrtime.bigint();
      if (!out.length) fail('empty');
      console.log((Number(t1 - t0) / 1e6).toFixed(1));
    }
  }
}
