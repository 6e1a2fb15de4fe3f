// Reference figures in Node for the orders' CSV exchange, doing the client's steps:
//   node node_csv_reference.js export WORKSPACE REPEATS  -> the export text of every order (loaded and
//                                                          sorted newest first before timing)
//   node node_csv_reference.js import CSV REPEATS       -> read the text, the import's row rules, the
//                                                          new records and the save body (JSON.stringify)
// Each prints one time in ms per line. With "export-text WORKSPACE" and "import-body CSV NOW" it
// prints the text or the body instead, to be compared byte for byte with ours.
'use strict';
const fs = require('fs');
const { loadWorkspace } = require('./node_reference.js');

const HEADER = ['Номер', 'Статус', 'Клиент', 'Телефон', 'Устройство', 'Неисправность', 'Сумма'];
const STATUSES = new Set(['new', 'diagnostics', 'waiting_approval', 'waiting_parts', 'in_progress', 'ready',
  'completed', 'cancelled']);
const COLUMNS = [['номер', 'number'], ['статус', 'status'], ['клиент', 'client'], ['телефон', 'phone'],
  ['устройство', 'device'], ['неисправность', 'malfunction'], ['сумма', 'amount']];
const MAX_NUMBER = 9223372036854775807n;

const needsQuotes = /[",\r\n]/;
function escapeCsv(text) {
  return needsQuotes.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}

// Kopecks as roubles with two decimals and "."; exact for every safe integer.
function formatAmount(kopecks) {
  const sign = kopecks < 0 ? '-' : '';
  const magnitude = Math.abs(kopecks);
  const rest = magnitude % 100;
  return sign + Math.floor(magnitude / 100) + (rest < 10 ? '.0' : '.') + rest;
}

function exportOrders(orders) {
  const records = [HEADER.map(escapeCsv).join(',')];
  for (const o of orders) {
    records.push([String(o.number), o.status, o.clientName, o.clientPhone, o.device, o.malfunction,
      formatAmount(o.amountKopecks)].map(escapeCsv).join(','));
  }
  return records.join('\r\n');
}

// The same state machine as the client's reader; plain runs of a field are sliced, not copied
// character by character.
function parseCsv(text) {
  const records = [];
  let record = [];
  let field = '';
  let inQuotes = false;
  let run = 0; // start of the plain run not yet added to the field
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (inQuotes) {
      if (c === 34) {
        field += text.slice(run, i);
        if (i + 1 < n && text.charCodeAt(i + 1) === 34) {
          field += '"';
          i++;
        } else {
          inQuotes = false;
        }
        run = i + 1;
      }
      continue;
    }
    if (c === 34) {
      field += text.slice(run, i);
      inQuotes = true;
      run = i + 1;
    } else if (c === 44) {
      record.push(field + text.slice(run, i));
      field = '';
      run = i + 1;
    } else if (c === 10) {
      record.push(field + text.slice(run, i));
      records.push(record);
      record = [];
      field = '';
      run = i + 1;
    } else if (c === 13) {
      field += text.slice(run, i);
      run = i + 1;
    }
  }
  if (inQuotes) throw new Error('Незакрытая кавычка в CSV');
  field += text.slice(run);
  if (field.length > 0 || record.length > 0) {
    record.push(field);
    records.push(record);
  }
  return records;
}

// String.prototype.trim: the toolkit's white space but for NEL, plus U+FEFF; the same on these files.
const trim = (s) => s.trim();
const isBlank = (s) => s.trim().length === 0;
function characterCount(s) {
  let count = s.length;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c >= 0xdc00 && c <= 0xdfff) count--; // the second half of a pair is not a character
  }
  return count;
}

// Beyond 2^53 the number loses digits here; the files compared hold none that large.
const numberRe = /^[+-]?[0-9]+$/;
function parseNumber(text) {
  if (!numberRe.test(text) || text[0] === '-') return null;
  const digits = text[0] === '+' ? text.slice(1) : text;
  if (digits.length <= 15) {
    const n = Number(digits);
    return n > 0 ? n : null;
  }
  const big = BigInt(digits);
  return big > 0n && big <= MAX_NUMBER ? Number(big) : null;
}

const decimalRe = /^(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$/;
function parseAmount(text) {
  const normalized = text.replace(/ /g, '').trim().replace(/,/g, '.');
  if (!decimalRe.test(normalized)) return 0;
  const roubles = Number(normalized);
  if (!Number.isFinite(roubles) || roubles < 0) return 0;
  const kopecks = Math.round(roubles * 100);
  return Number.isFinite(kopecks) && kopecks < 9223372036854775808 ? kopecks : 0;
}

function pad(n, width) { return String(n).padStart(width, '0'); }
function formatTimestamp(micros) {
  const ms = Math.floor(micros / 1000);
  const iso = new Date(ms).toISOString(); // ...T09:41:07.123Z
  const extra = micros % 1000;
  return extra === 0 ? iso : iso.slice(0, -1) + pad(extra, 3) + 'Z';
}

function newOrderRecord(stamp, timestamp, number, status, clientName, phone, device, malfunction, amount,
  manager, location) {
  return {
    id: 'order-' + stamp, number, createdAt: timestamp, updatedAt: timestamp, status, deadlineAt: null,
    client: { id: 'client-' + stamp, name: clientName, phone, email: '' },
    device, storageCapacity: '', serialNumber: '', malfunction, completeness: '', condition: '', notes: '',
    kind: 'paid', agreedAmountKopecks: amount, paidKopecks: 0, manager, technician: '', source: 'Импорт CSV',
    location, deliveryRequired: false, items: [], attachments: [],
  };
}

function planImport(records, taken, nowMicros, manager, location) {
  if (records.length < 2) throw new Error('Нет строк с заказами');
  const header = records[0].map((cell) => trim(cell).toLowerCase());
  const columns = COLUMNS.map(([russian, english]) => {
    let index = header.indexOf(russian);
    if (index < 0) index = header.indexOf(english);
    if (index < 0) throw new Error('Не найдена колонка «' + russian + '»');
    return index;
  });
  const takenSet = new Set(taken);
  let nextFree = 1;
  for (const n of taken) if (n >= nextFree) nextFree = n + 1;
  const stamp = String(nowMicros);
  const timestamp = formatTimestamp(nowMicros);
  const orders = [];
  for (let i = 1; i < records.length; i++) {
    const record = records[i];
    const value = (column) => {
      const index = columns[column];
      return index < record.length ? trim(record[index]) : '';
    };
    if (record.every(isBlank)) continue;
    const clientName = value(2), phone = value(3), device = value(4), malfunction = value(5);
    if (characterCount(clientName) < 2 || characterCount(phone) < 6 || characterCount(device) < 2
      || characterCount(malfunction) < 2) {
      throw new Error('Строка ' + (i + 1) + ': заполните обязательные поля');
    }
    let number = parseNumber(value(0));
    if (number === null) number = nextFree;
    if (takenSet.has(number)) continue;
    takenSet.add(number);
    const statusCell = value(1);
    const status = STATUSES.has(statusCell) ? statusCell : 'new';
    orders.push(newOrderRecord(stamp + '-' + i, timestamp, number, status, clientName, phone, device,
      malfunction, parseAmount(value(6)), manager, location));
    if (number >= nextFree) nextFree = number + 1;
  }
  return orders;
}

function importSaveBody(text, held, version, nowMicros) {
  const orders = planImport(parseCsv(text), [], nowMicros, 'Ольга', 'Сервисный центр «Веллдорн»');
  if (orders.length === 0) throw new Error('Новых заказов в CSV не найдено');
  const document = Object.assign({}, held);
  document.orders = orders.concat(held.orders);
  return JSON.stringify({ snapshot: document, version });
}

const { performance } = require('perf_hooks');
const nowMicros = () => Math.floor((performance.timeOrigin + performance.now()) * 1000);
const [mode, file, arg] = process.argv.slice(2);
const text = fs.readFileSync(file, 'utf8');
function timed(repeats, step) {
  for (let i = 0; i < repeats; i++) {
    const t0 = process.hrtime.bigint();
    const out = step();
    const t1 = process.hrtime.bigint();
    if (!out.length) throw new Error('empty');
    console.log((Number(t1 - t0) / 1e6).toFixed(1));
  }
}
if (mode === 'export') {
  const ws = loadWorkspace(text);
  timed(Number(arg || 1), () => exportOrders(ws.orders));
} else if (mode === 'export-text') {
  process.stdout.write(exportOrders(loadWorkspace(text).orders));
} else if (mode === 'import') {
  timed(Number(arg || 1), () => importSaveBody(text, { orders: [] }, 1, nowMicros()));
} else if (mode === 'import-body') {
  process.stdout.write(importSaveBody(text, { orders: [] }, 1, Number(arg)));
} else {
  throw new Error('usage: node node_csv_reference.js export|export-text WORKSPACE [REPEATS] | import CSV [REPEATS] | import-body CSV NOW');
}
