// Holds a station's board page open in Debian's chromium for bench/station.py, one command a line
// on stdin, one answer a line on stdout:
//   (at start)   ready                   chromium runs with one blank page
//   open URL     opened MS               the page loaded from URL and its /events stream answered,
//                                        MS ms after the command came; URL is tried again every
//                                        20 ms until the station serves it (it starts with the run)
//                failed TEXT             it did not within 60 s
//   close        closed                  the page left for about:blank (the station has ended)
//   quit, or the end of stdin: chromium closes and the script ends.
// The page stays open, its events flowing, from "opened" until "close".
//   node open-board.js USER_DATA_DIR        (playwright-core from NODE_PATH)
const readline = require('node:readline');
const { chromium } = require('playwright-core');

const userDataDir = process.argv[2];
if (!userDataDir) {
    console.error('usage: node open-board.js USER_DATA_DIR');
    process.exit(2);
}

function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

async function open(page, url) {
    const start = Date.now();
    const events = page.waitForResponse((response) => new URL(response.url()).pathname === '/events',
                                        { timeout: 60000 });
    events.catch(() => {});  // awaited below once the page has loaded
    for (;;) {
        try {
            await page.goto(url, { waitUntil: 'load', timeout: 5000 });
            break;
        } catch (error) {
            if (Date.now() - start > 60000) throw error;
            await sleep(20);
        }
    }
    await events;
    return Date.now() - start;
}

async function main() {
    const context = await chromium.launchPersistentContext(userDataDir, {
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
    const page = context.pages()[0] || await context.newPage();
    console.log('ready');
    const lines = readline.createInterface({ input: process.stdin });
    for await (const line of lines) {
        const [command, argument] = line.trim().split(/\s+/, 2);
        if (command === 'open') {
            try {
                console.log(`opened ${await open(page, argument)}`);
            } catch (error) {
                console.log(`failed ${String(error.message).split('\n')[0]}`);
            }
        } else if (command === 'close') {
            await page.goto('about:blank');
            console.log('closed');
        } else if (command === 'quit') {
            break;
        } else if (command) {
            console.log(`failed unknown command ${command}`);
        }
    }
    await context.close();
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
