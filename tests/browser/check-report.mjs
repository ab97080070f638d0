// Opens a report's folder in Debian's headless Chromium from file:// and
// checks it as a person would look at it, page by page from index.html
// along its links: no console error, no request outside the folder, no
// script of a value run, every link leading to a file of the folder,
// every table's CSV holding what the table shows, nothing serious or
// critical for axe-core; then the front page's marks of stale hosts and
// the software page's search box.
// Usage: ZV_NODE_DIR=BUILD/node node check-report.mjs SITE EXPECT.json
//   (the folder where scripts/install-node-modules.sh put the packages)
//   EXPECT: {"hostile": TEXT, "stale": [HOST...], "fresh": [HOST...],
//            "package": NAME}
// Prints one line per finding and exits 1 when there is any.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const require = createRequire(path.join(path.resolve(process.env.ZV_NODE_DIR || "."), "package.json"));
const puppeteer = require("puppeteer-core");
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const [site, expectFile] = process.argv.slice(2);
const expect = JSON.parse(fs.readFileSync(expectFile, "utf8"));
const siteUrl = pathToFileURL(path.resolve(site)).href + "/";
const findings = [];
const found = (page, what) => findings.push(`${page}: ${what}`);
const maxPages = 200;

// RFC 4180, as the report writes it; a leading apostrophe only guards a
// formula and is no part of the value.
function parseCsv(text) {
    const rows = [];
    let row = [];
    let field = "";
    let quoted = false;
    for (let i = 0; i < text.length; i++) {
        const c = text[i];
        if (quoted) {
            if (c === '"' && text[i + 1] === '"') {
                field += '"';
                i++;
            } else if (c === '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c === '"') {
            quoted = true;
        } else if (c === ",") {
            row.push(field);
            field = "";
        } else if (c === "\r" && text[i + 1] === "\n") {
            row.push(field);
            rows.push(row);
            row = [];
            field = "";
            i++;
        } else {
            field += c;
        }
    }
    if (field !== "" || row.length > 0) {
        row.push(field);
        rows.push(row);
    }
    return rows.map((r) => r.map((f) => (/^'[=+\-@\t\r]/.test(f) ? f.slice(1) : f)));
}

const chromium = process.env.ZV_CHROMIUM || "/usr/bin/chromium-headless-shell";
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "zv-chromium-"));
const args = [
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--allow-file-access-from-files",
];
// Chromium refuses to run as root inside its sandbox; the tests run as root.
if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox");
}
const browser = await puppeteer.launch({
    executablePath: chromium, headless: "shell", args, userDataDir: profile, timeout: 60000,
});

async function open(relative) {
    const page = await browser.newPage();
    const problems = [];
    page.on("console", (m) => {
        if (m.type() === "error") problems.push(`console error: ${m.text()}`);
    });
    page.on("pageerror", (e) => problems.push(`script error: ${e.message}`));
    page.on("dialog", async (d) => {
        problems.push(`a dialog opened (a value ran as script): ${d.message()}`);
        await d.dismiss();
    });
    page.on("request", (r) => {
        if (!r.url().startsWith(siteUrl)) problems.push(`request outside the folder: ${r.url()}`);
    });
    page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
    await page.goto(siteUrl + relative, { waitUntil: "load", timeout: 30000 });
    return { page, problems };
}

// The CSV link of a table: the link in the paragraph of class csv before it.
async function tablesWithCsv(page) {
    return page.evaluate(() => {
        const out = [];
        for (const table of document.querySelectorAll("table")) {
            let at = table.closest("div.wide") || table;
            let link = null;
            for (let p = at.previousElementSibling; p && !link; p = p.previousElementSibling) {
                if (p.tagName === "TABLE" || p.classList.contains("wide")) break;
                if (p.matches("p.csv")) link = p.querySelector("a").getAttribute("href");
            }
            const rows = [...table.rows].map((r) => [...r.cells].map((c) => c.textContent));
            const links = [...table.querySelectorAll("tbody tr")].map((r) =>
                [...r.querySelectorAll("a")].map((a) => a.textContent));
            out.push({ id: table.id, link, rows, links });
        }
        return out;
    });
}

function compareCsv(pageName, table, csvText) {
    const csv = parseCsv(csvText);
    if (table.id === "software") {
        // One CSV row per host of a version; the table lists them in one cell.
        const fromTable = [];
        table.rows.slice(1).forEach((r, i) => table.links[i].forEach((h) => fromTable.push([r[0], r[1], h].join("\t"))));
        const fromCsv = csv.slice(1).map((r) => [r[0], r[1], r[2]].join("\t"));
        if (JSON.stringify(fromTable) !== JSON.stringify(fromCsv))
            found(pageName, `software.csv differs from the table (${fromCsv.length} rows, the table ${fromTable.length})`);
        return;
    }
    for (let i = 0; i < table.rows.length; i++) {
        const shown = table.rows[i];
        const row = csv[i] || [];
        if (JSON.stringify(shown) !== JSON.stringify(row.slice(0, shown.length))) {
            found(pageName, `${table.link} row ${i} differs: ${JSON.stringify(row)} beside ${JSON.stringify(shown)}`);
            return;
        }
    }
    if (csv.length !== table.rows.length)
        found(pageName, `${table.link} has ${csv.length} rows, its table ${table.rows.length}`);
}

async function checkPage(relative, queue, seen) {
    const { page, problems } = await open(relative);
    const here = path.dirname(path.join(path.resolve(site), relative));
    const facts = await page.evaluate(() => ({
        images: document.querySelectorAll("img, iframe, object, embed").length,
        scripts: [...document.scripts].map((s) => s.getAttribute("src")),
        links: [...document.querySelectorAll("a[href]")].map((a) => a.getAttribute("href")),
        text: document.body.innerText,
        lang: document.documentElement.lang,
    }));
    if (facts.images > 0) found(relative, `${facts.images} images or frames: a value became markup`);
    for (const s of facts.scripts) if (s !== "search.js" && s !== "../search.js") found(relative, `script ${s}`);
    if (facts.lang !== "en") found(relative, `language "${facts.lang}"`);
    for (const href of facts.links) {
        if (/^[a-z]+:/i.test(href) || href.startsWith("/") || href.startsWith("#")) {
            found(relative, `link ${href} leads out of the folder`);
            continue;
        }
        const target = path.join(here, decodeURIComponent(href));
        if (!fs.existsSync(target)) {
            found(relative, `link ${href} leads nowhere`);
            continue;
        }
        const rel = path.relative(path.resolve(site), target);
        if (rel.endsWith(".html") && !seen.has(rel)) {
            seen.add(rel);
            queue.push(rel);
        }
    }
    for (const table of await tablesWithCsv(page)) {
        if (!table.link) {
            found(relative, `table ${table.id || "(no id)"} has no CSV beside it`);
            continue;
        }
        compareCsv(relative, table, fs.readFileSync(path.join(here, decodeURIComponent(table.link)), "utf8"));
    }
    await page.evaluate(axeSource);
    const axe = await page.evaluate(() => axe.run(document, { resultTypes: ["violations"] }));
    for (const v of axe.violations)
        if (v.impact === "serious" || v.impact === "critical")
            found(relative, `axe ${v.impact}: ${v.id} (${v.help}) at ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
    for (const p of problems) found(relative, p);
    const result = { page, text: facts.text };
    return result;
}

try {
    const queue = ["index.html"];
    const seen = new Set(queue);
    const texts = {};
    let hostileShown = false;
    while (queue.length > 0 && Object.keys(texts).length < maxPages) {
        const relative = queue.shift();
        const { page, text } = await checkPage(relative, queue, seen);
        texts[relative] = text;
        if (text.includes(expect.hostile)) hostileShown = true;
        if (relative === "index.html") {
            const states = await page.evaluate(() =>
                Object.fromEntries([...document.querySelectorAll("#hosts tbody tr")].map((r) =>
                    [r.cells[0].textContent, r.cells[6].textContent])));
            for (const h of expect.stale) if (states[h] !== "stale") found(relative, `${h} is not marked stale`);
            for (const h of expect.fresh) if (states[h] !== "") found(relative, `${h} is marked "${states[h]}"`);
        }
        if (relative === "software.html") {
            const before = await page.$$eval("#software tbody tr:not([hidden])", (r) => r.length);
            await page.type("#filter", expect.package);
            const after = await page.$$eval("#software tbody tr:not([hidden])", (rows) =>
                rows.map((r) => r.cells[0].textContent + "\n" + r.cells[1].textContent));
            if (after.length === 0 || after.length >= before)
                found(relative, `the search for ${expect.package} left ${after.length} of ${before} rows`);
            for (const r of after)
                if (!r.toLowerCase().includes(expect.package.toLowerCase())) found(relative, `the search kept ${r}`);
            await page.$eval("#filter", (box) => { box.value = ""; box.dispatchEvent(new Event("input")); });
            const cleared = await page.$$eval("#software tbody tr:not([hidden])", (r) => r.length);
            if (cleared !== before) found(relative, `an empty search shows ${cleared} of ${before} rows`);
        }
        await page.close();
    }
    if (!hostileShown) found("site", `the hostile text ${expect.hostile} is shown on no page`);
    for (const needed of ["index.html", "software.html"])
        if (!(needed in texts)) found("site", `${needed} was not reached`);
    console.log(`${Object.keys(texts).length} pages checked`);
} finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
}
for (const f of findings) console.log(f);
process.exit(findings.length === 0 ? 0 : 1);
