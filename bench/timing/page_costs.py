#!/usr/bin/python3
"""What an open page costs: two tavelor-sim side by side, each running a cycle, one with the
page open in headless Chromium; the CPU time of each over the same wall time, and the time
from each record event to its arrival in the page, measured in the browser.

Usage: page_costs.py TAVELOR_SIM TAVELOR_CTL [SECONDS]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'browser'))
import page_test  # noqa: E402  the test's station and browser

SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 30
TICKS = os.sysconf('SC_CLK_TCK')

# The page's own socket, wrapped: each event's delay from its time in the record.
LISTEN = """
window.delays = [];
const before = socket.onmessage;
socket.onmessage = (m) => {
  const d = JSON.parse(m.data);
  if (d.method === 'event' && d.params.t) window.delays.push(Date.now() - Date.parse(d.params.t));
  before(m);
};
"""


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def main():
    with_page = page_test.Station('--speed', '50')
    without = page_test.Station('--speed', '50')
    driver = page_test.browser()
    try:
        driver.get(with_page.web_url())
        page_test.wait_for(driver, lambda: page_test.text_of(driver, 'connection') == 'connected')
        driver.execute_script(LISTEN)
        for s in (with_page, without):
            assert s.ctl('run').returncode == 0
        start = [cpu_seconds(s.process.pid) for s in (with_page, without)]
        page_test.time.sleep(SECONDS)  # the measured run itself
        used = [cpu_seconds(s.process.pid) - c for s, c in zip((with_page, without), start)]
        delays = sorted(driver.execute_script('return window.delays;'))
        p99 = delays[min(len(delays) - 1, int(len(delays) * 0.99))] if delays else float('nan')
        print('CPU over %.0f s: with a page %.2f s, without %.2f s, ratio %.3f'
              % (SECONDS, used[0], used[1], used[0] / used[1] if used[1] else float('nan')))
        print('event to page: %d events, median %d ms, p99 %d ms, max %d ms'
              % (len(delays), delays[len(delays) // 2] if delays else -1, p99, delays[-1] if delays else -1))
    finally:
        page_test.quit_browser(driver)
        with_page.close()
        without.close()


if __name__ == '__main__':
    main()
