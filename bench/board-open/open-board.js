// Holds a station's board page open in Debian's chromium for bench/station.py, one command a line
// on stdin, one answer a line on stdout:
//   (at start)   ready                   chromium runs with one blank page
//   expect       expecting               the next "open" waits for an /events stream that answers
//                                        after this command (send it before the station starts)
//   open URL     opened MS               the page follows a station at URL: it is loaded the first
//                                        time (tried again every 20 ms until the station serves
//                                        it), and later stays as it is, its EventSource connecting
//                                        again by itself; MS ms after the command came, an /events
//                                        stream expected answered
//                failed TEXT             it did not within 60 s
//   close        closed                  the page left for about:blank
//   quit, or the end of stdin: chromium closes and the script ends.
// Between stations the page stays open, as on an operator's screen, and finds the next station on
// the same address by itself.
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

let eventStreams = 0;  // /events responses the page has had
let expected = 0;

async function open(page, url) {
    const start = Date.now();
    if (page.url() !== url) {
        for (;;) {
            try {
                await page.goto(url, { waitUntil: 'load', timeout: 5000 });
                break;
            } catch (error) {
                if (Date.now() - start > 60000) throw error;
                await sleep(20);
            }
        }
    }
    while (eventStreams <= expected) {
        if (Date.now() - start > 60000) throw new Error('no /events stream answered');
        await sleep(20);
    }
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
    page.on('response', (response) => {
        if (new URL(response.url()).pathname === '/events') eventStreams += 1;
    });
    console.log('ready');
    const lines = readline.createInterface({ input: process.stdin });
    for await (const line of lines) {
        const [command, argument] = line.trim().split(/\s+/, 2);
        if (command === 'expect') {
            expected = eventStreams;
            console.log('expecting');
        } else if (command === 'open') {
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
