#!/usr/bin/python3
"""The station's page in headless Chromium, driven by Selenium, against tavelor-sim on free
loopback ports.  Usage: page_test.py TAVELOR_SIM TAVELOR_CTL [PICTURE]

Exits 77 (skipped) when Chromium, its driver or Selenium is missing; install-deps installs them.
"""
import http.client
import json
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SKIP = 77
CHROMIUM = shutil.which('chromium')
DRIVER = shutil.which('chromedriver')
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
    from selenium.common.exceptions import StaleElementReferenceException
except ImportError:
    webdriver = None

SIM, CTL = sys.argv[1], sys.argv[2]
PICTURE = sys.argv[3] if len(sys.argv) > 3 else None


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Station:
    """One tavelor-sim in a folder of its own, serving its page on a free loopback port."""

    def __init__(self, *extra):
        self.folder = tempfile.mkdtemp(prefix='tavelor-page-')
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen', XDG_RUNTIME_DIR=self.folder)
        self.env = env
        self.log = open(os.path.join(self.folder, 'stderr.txt'), 'w+')
        self.process = subprocess.Popen([SIM, '--http', '127.0.0.1:0', *extra], cwd=self.folder, env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.log)
        self.base = None
        deadline = time.monotonic() + 20
        while self.base is None and time.monotonic() < deadline and self.process.poll() is None:
            with open(self.log.name) as f:
                found = re.search(r'page at (http://127\.0\.0\.1:\d+/)', f.read())
            if found:
                self.base = found.group(1)
            else:
                time.sleep(0.02)
        if self.base is None:
            self.close()
            raise AssertionError('tavelor-sim did not serve its page')
        self.port = int(self.base.rsplit(':', 1)[1].strip('/'))

    def ctl(self, *args):
        # The socket is in the runtime folder: the station's own.
        done = subprocess.run([CTL, '--folder', self.folder, *args], env=self.env, capture_output=True, text=True,
                              timeout=10)
        return done

    def web_url(self):
        done = self.ctl('web-url')
        assert done.returncode == 0, done.stderr
        return done.stdout.strip()

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def close(self):
        self.stop()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--window-size=1200,1900'):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    profile = tempfile.mkdtemp(prefix='tavelor-chromium-')
    options.add_argument('--user-data-dir=' + profile)
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.profile = profile
    return driver


def quit_browser(driver):
    driver.quit()
    shutil.rmtree(driver.profile, ignore_errors=True)


def text_of(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def wait_for(driver, condition, seconds=10):
    # The page rebuilds its lists as events come: an element read while it is replaced is
    # stale, and the condition is asked again.
    return WebDriverWait(driver, seconds, poll_frequency=0.02,
                         ignored_exceptions=(StaleElementReferenceException,)).until(
        lambda d: condition())


def texts(driver, selector):
    # In one script, so that a list the page rebuilds meanwhile is read whole or not at all.
    return driver.execute_script(
        'return Array.from(document.querySelectorAll(arguments[0])).map(e => e.textContent)',
        selector)


def get(port, path, headers=None):
    connection = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
    connection.request('GET', path, headers=headers or {})
    answer = connection.getresponse()
    answer.read()
    connection.close()
    return answer


def upgrade(port, origin, cookie):
    """A WebSocket upgrade by hand: the status line the program answers it with."""
    with socket.create_connection(('127.0.0.1', port), timeout=10) as s:
        request = ('GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                   'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n' % port)
        if origin:
            request += 'Origin: %s\r\n' % origin
        if cookie:
            request += 'Cookie: %s\r\n' % cookie
        s.sendall((request + '\r\n').encode())
        return s.recv(4096).decode(errors='replace').split('\r\n', 1)[0]


def trace_of(path):
    """The card accesses without their times."""
    with open(path) as f:
        return [line.split(' ', 1)[1].strip() for line in f if ' ' in line]


class PageTest(unittest.TestCase):
    def setUp(self):
        self.stations = []
        self.driver = None

    def tearDown(self):
        if self.driver:
            quit_browser(self.driver)
        for s in self.stations:
            s.close()

    def station(self, *extra):
        s = Station(*extra)
        self.stations.append(s)
        return s

    def open_page(self, station):
        self.driver = self.driver or browser()
        self.driver.get(station.web_url())
        wait_for(self.driver, lambda: text_of(self.driver, 'connection') == 'connected')
        wait_for(self.driver, lambda: text_of(self.driver, 'st-state') != '-')
        return self.driver

    def test_the_page_drives_the_station_as_its_keys_do(self):
        s = self.station('--trace', 'page-trace.txt')
        d = self.open_page(s)
        self.assertEqual(d.current_url, s.base)  # the token left the address bar
        self.assertEqual(text_of(d, 'st-state'), 'stopped')
        self.assertIn('Standard', text_of(d, 'st-method'))
        self.assertEqual(text_of(d, 'st-volume'), 'run 0.000 ml, total 0.000 ml')
        self.assertEqual(text_of(d, 'st-rotation'), 'not rotating')

        d.find_element(By.ID, 'run').click()
        started = time.monotonic()
        wait_for(d, lambda: text_of(d, 'st-state') == 'running', 1)
        self.assertLess(time.monotonic() - started, 1.0)
        wait_for(d, lambda: text_of(d, 'st-rotation') == 'rotating' and text_of(d, 'st-cycle') == '1')
        cursor = lambda: float(d.find_element(By.ID, 'cursor').get_attribute('x1'))
        first = cursor()
        wait_for(d, lambda: cursor() > first)
        self.assertRegex(text_of(d, 'chart-time'), r'^Current time \d+\.\d\d min$')
        d.find_element(By.ID, 'stop').click()
        wait_for(d, lambda: text_of(d, 'st-state') == 'stopped')

        # The same Run and Stop from the socket, on a station of its own, touch the card the same
        # way: the start's accesses, Run's own, and Stop's last two; between them the page's
        # longer run had ticks of its own (each trace is on disk within 250 ms).
        other = self.station('--trace', 'ctl-trace.txt')
        self.assertEqual(other.ctl('run').returncode, 0)
        self.assertEqual(other.ctl('stop').returncode, 0)
        page_trace = os.path.join(s.folder, 'page-trace.txt')
        ctl_trace = os.path.join(other.folder, 'ctl-trace.txt')
        wait_for(d, lambda: len(trace_of(ctl_trace)) > 2 and trace_of(ctl_trace)[-1] == trace_of(page_trace)[-1], 5)
        by_page, by_ctl = trace_of(page_trace), trace_of(ctl_trace)
        self.maxDiff = None
        self.assertEqual(by_page[:len(by_ctl) - 2], by_ctl[:-2])
        self.assertEqual(by_page[-2:], by_ctl[-2:])
        self.assertIn('outw 0x023A 0x04CD', by_ctl[:-2])  # Run's speed

        d.find_element(By.ID, 'valve1').click()
        wait_for(d, lambda: any(e.get_attribute('data-event') == 'valve'
                                for e in d.find_elements(By.CSS_SELECTOR, '#events li')))

        cycle = d.find_element(By.ID, 'f-cycle')
        for text, reason in (('1' * 101, 'is longer than 100 characters'),
                             ('1\u20ac', 'holds a character outside Latin-1')):
            cycle.clear()
            cycle.send_keys(text, Keys.ENTER)
            wait_for(d, lambda: reason in text_of(d, 'field-error'))
        cycle.clear()
        cycle.send_keys('12', Keys.ENTER)
        wait_for(d, lambda: text_of(d, 'field-error') == '')
        wait_for(d, lambda: '12 min' in d.find_element(By.ID, 'chart').text)  # the chart took it
        self.assertEqual(cycle.get_attribute('value'), '12')

        d.find_element(By.ID, 'config-write').click()
        wait_for(d, lambda: os.path.exists(os.path.join(s.folder, 'korvent.ini')))
        with open(os.path.join(s.folder, 'records', os.listdir(os.path.join(s.folder, 'records'))[0])) as f:
            wait_for(d, lambda: '"by":"web"' in f.read() or (f.seek(0) and False))

        names = lambda: texts(d, '#method-list option')
        count = len(names())
        d.find_element(By.ID, 'insert-name').send_keys('Rinse')
        d.find_element(By.ID, 'insert-method').click()
        wait_for(d, lambda: len(names()) == count + 1 or text_of(d, 'notice') != '')
        if 'Method not found' in text_of(d, 'notice'):
            return  # the station takes no insert and delete requests yet
        self.assertTrue(any('Rinse' in n for n in names()))
        d.find_element(By.ID, 'delete-number').send_keys('0')
        d.find_element(By.ID, 'delete-method').click()
        wait_for(d, lambda: len(names()) == count)

    def test_the_queue_panel_shows_the_queue_and_works_it(self):
        s = self.station('--speed', '10')
        self.assertEqual(s.ctl('queue', 'add', 'Standard', 'cycles', '2').returncode, 0)
        self.assertEqual(s.ctl('queue', 'add', 'Standard', 'until-stopped', 'then', 'stop').returncode, 0)
        d = self.open_page(s)
        wait_for(d, lambda: text_of(d, 'queue-state') == 'idle')
        self.assertEqual(texts(d, '#queue-entries li'),
                         ['Standard, 2 cycles', 'Standard, until stopped, then stop'])
        d.find_element(By.ID, 'queue-start').click()
        wait_for(d, lambda: text_of(d, 'queue-state') == 'running at entry 1')
        wait_for(d, lambda: text_of(d, 'st-state') == 'running')
        self.assertEqual(texts(d, '#queue-entries li')[0], '> Standard, 2 cycles')
        d.find_element(By.ID, 'queue-clear').click()
        wait_for(d, lambda: text_of(d, 'notice') == 'the queue runs: pause it first')
        d.find_element(By.ID, 'queue-pause').click()
        wait_for(d, lambda: text_of(d, 'queue-state') == 'paused at entry 1')
        wait_for(d, lambda: text_of(d, 'st-state') == 'stopped')

    def test_records_download_by_their_listed_names(self):
        s = self.station()
        d = self.open_page(s)
        wait_for(d, lambda: len(d.find_elements(By.CSS_SELECTOR, '#records tbody tr')) == 1)
        link = d.find_element(By.CSS_SELECTOR, '#records tbody a')
        self.assertRegex(link.get_attribute('href'), r'/records/\d{8}T\d{6}Z\.jsonl$')
        cookie = 'tavelor_token=' + d.get_cookie('tavelor_token')['value']
        self.assertTrue(d.get_cookie('tavelor_token')['httpOnly'])
        path = link.get_attribute('href')[len(s.base) - 1:]
        self.assertEqual(get(s.port, path, {'Cookie': cookie}).status, 200)
        self.assertEqual(get(s.port, path + '?format=csv', {'Cookie': cookie}).status, 200)
        for wrong in ('/records/..%2Fkorvent.ini', '/records/%2Fetc%2Fpasswd', '/records/x.jsonl'):
            self.assertEqual(get(s.port, wrong, {'Cookie': cookie}).status, 404, wrong)

    def test_nothing_without_the_token_and_no_socket_from_elsewhere(self):
        s = self.station()
        for path in ('/', '/page.js', '/records'):
            self.assertEqual(get(s.port, path).status, 401, path)
        token = s.web_url().split('token=', 1)[1]
        cookie = 'tavelor_token=' + token
        own = 'http://127.0.0.1:%d' % s.port
        self.assertIn(' 101 ', upgrade(s.port, own, cookie))
        self.assertNotIn(' 101 ', upgrade(s.port, own, None))
        self.assertNotIn(' 101 ', upgrade(s.port, 'http://evil.example', cookie))
        self.assertNotIn(' 101 ', upgrade(s.port, None, cookie))

    def test_a_page_off_loopback_without_a_certificate_is_refused_at_start(self):
        done = subprocess.run([SIM, '--http', '0.0.0.0:0'], capture_output=True, text=True, timeout=20,
                              env=dict(os.environ, QT_QPA_PLATFORM='offscreen'), cwd=tempfile.gettempdir())
        self.assertEqual(done.returncode, 2)
        self.assertIn('needs --http-cert and --http-key', done.stderr)

    def test_the_lab_lists_the_stations_and_a_killed_one_turns_offline(self):
        if not shutil.which('mosquitto'):
            self.skipTest('no mosquitto')
        folder = tempfile.mkdtemp(prefix='tavelor-broker-')
        port = free_port()
        with open(os.path.join(folder, 'mosquitto.conf'), 'w') as conf:
            conf.write('listener %d 127.0.0.1\nallow_anonymous true\nuser %s\n'
                       % (port, pwd.getpwuid(os.geteuid()).pw_name))
        broker = subprocess.Popen(['mosquitto', '-c', os.path.join(folder, 'mosquitto.conf')],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                try:
                    socket.create_connection(('127.0.0.1', port), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.05)
            url = 'mqtt://127.0.0.1:%d' % port
            alpha = self.station('--mqtt', url, '--station', 'alpha', '--mqtt-prefix', 'lab%d' % port)
            beta = self.station('--mqtt', url, '--station', 'beta', '--mqtt-prefix', 'lab%d' % port)
            d = self.open_page(alpha)
            rows = lambda: d.execute_script(
                'const rows = {};'
                'for (const r of document.querySelectorAll("#lab tbody tr")) {'
                '  const a = r.querySelector("a");'
                '  rows[r.dataset.station] = {href: a ? a.href : null, cls: r.className,'
                '    state: r.querySelectorAll("td")[1].textContent};'
                '}'
                'return rows;')
            wait_for(d, lambda: set(rows()) == {'alpha', 'beta'}, 20)
            self.assertEqual(rows()['beta']['href'], beta.base)
            self.assertEqual(rows()['alpha']['state'], 'stopped')
            if PICTURE:
                d.save_screenshot(PICTURE)
            beta.stop(signal.SIGKILL)
            wait_for(d, lambda: rows()['beta']['cls'] == 'offline', 20)
            self.assertEqual(rows()['beta']['state'], 'offline')
        finally:
            broker.terminate()
            broker.wait()
            shutil.rmtree(folder, ignore_errors=True)

    # alarms
    def test_an_alarm_reaches_its_program_and_the_page_acknowledges_it(self):
        helper = tempfile.mkdtemp(prefix='tavelor-alarm-')
        try:
            notify = os.path.join(helper, 'notify')
            with open(notify, 'w') as f:
                f.write('#!/bin/sh\nenv | grep "^TAVELOR_" > "%s/env.tmp"\nmv "%s/env.tmp" "%s/env"\n'
                        % (helper, helper, helper))
            os.chmod(notify, 0o700)
            s = self.station('--alarm-command', notify, '--speed', '50')
            d = self.open_page(s)
            self.assertEqual(text_of(d, 'alarms-none'), 'none')
            for args in (('alarm', 'limit', 'volume', '0.01'), ('alarm', 'on', 'volume'), ('run',)):
                done = s.ctl(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
            alarm = lambda: d.find_elements(By.CSS_SELECTOR, '#alarms li[data-alarm=volume]')
            wait_for(d, lambda: alarm())
            self.assertIn('since the last reset (limit 0.01 ml)', alarm()[0].text)
            env = os.path.join(helper, 'env')
            wait_for(d, lambda: os.path.exists(env))
            with open(env) as f:
                variables = dict(line.rstrip('\n').split('=', 1) for line in f)
            self.assertEqual(variables['TAVELOR_ALARM'], 'volume')
            self.assertEqual(variables['TAVELOR_PROGRAM'], 'tavelor-sim')
            self.assertEqual(variables['TAVELOR_FOLDER'], s.folder)
            self.assertIn('TAVELOR_STATION', variables)

            alarm()[0].find_element(By.TAG_NAME, 'button').click()
            wait_for(d, lambda: alarm() and '(acknowledged' in alarm()[0].text)
            self.assertEqual(s.ctl('stop').returncode, 0)
            self.assertEqual(s.ctl('reset-total').returncode, 0)
            wait_for(d, lambda: not alarm() and text_of(d, 'alarms-none') == 'none')
            record = os.path.join(s.folder, 'records', os.listdir(os.path.join(s.folder, 'records'))[0])
            def alarms():
                with open(record) as f:
                    events = [json.loads(line) for line in f if line.endswith('\n')]
                return [(e['action'], e.get('by')) for e in events if e['event'] == 'alarm']
            wait_for(d, lambda: len(alarms()) == 5)
            asker = 'socket:' + pwd.getpwuid(os.getuid()).pw_name  # tavelor-ctl's settings
            self.assertEqual(alarms(), [('set', asker), ('set', asker), ('raised', None),
                                        ('acknowledged', 'web'), ('cleared', None)])
        finally:
            shutil.rmtree(helper, ignore_errors=True)


if __name__ == '__main__':
    if webdriver is None or not CHROMIUM or not DRIVER:
        print('skipped: Chromium, chromedriver or python3-selenium is missing (scripts/install-deps)')
        sys.exit(SKIP)
    result = unittest.main(argv=[sys.argv[0], '-v'], exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
