#!/usr/bin/python3
"""The road of one request across the desktop and a phone's browser.

The employee submits a request at the desktop and the first stage's holder
confirms it there. The holder of the second stage gets the notice by e-mail
(at the SMTP server of this computer, tests/support/smtp_sink.py), opens the
link in it in Debian's Chromium at a phone's width, driven by Selenium, logs
in on the page the link leads to and confirms the request there. An
administrator then finds both decisions in the desktop's 工作流查看, and the
trail tells the web decision apart from the desktop's.

quorix-web runs as installed, on the same SQLite file as the desktop program.
With --screenshots, a picture of each page at 375 pixels goes there.

Run it through ctest (label e2e).
"""

import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # a test run leaves the source tree as it was

import quorix_e2e as e2e  # noqa: E402
import test_request_road as desktop  # noqa: E402
from quorix_e2e import Failure, check_equal  # noqa: E402

PHONE_WIDTH = 375
PHONE_HEIGHT = 812
PAGE_TIMEOUT = 30


def seed_organisation(session):
    """Positions, employees with their addresses (passwords as an older
    program stored them: each login stores its hash) and the workflow."""
    with session.database() as database:
        database.executemany("insert into jbcsb (mc, lx) values (?, 3)", [(p,) for p in desktop.POSITIONS])
        database.executemany("insert into ygzlb (Ygh, Xm, Zw, pswd, Email, yxbz) values (?, ?, ?, ?, ?, 1)",
                             [(number, name, position, password, desktop.ADDRESSES[number])
                              for number, name, password, position in desktop.EMPLOYEES])
        database.execute("insert into 工作流设置 (名称, t1, t2) values (?, ?, ?)", (desktop.WORKFLOW, *desktop.STAGES))


class WebServer:
    """quorix-web as installed, on the program's SysConfig.ini."""

    def __init__(self, session):
        self.log = open(os.path.join(session.work_dir, "quorix-web.log"), "w")
        self.process = subprocess.Popen(
            [os.path.join(session.program_dir, "quorix-web"), "--config",
             os.path.join(session.program_dir, "SysConfig.ini")],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        ready = self.process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)", ready)
        if not match:
            raise Failure(f"quorix-web did not start: {ready!r}")
        self.port = int(match.group(1))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


def configure_web(session, port):
    """[web] on a port of its own, with the address the mails link to."""
    with open(os.path.join(session.program_dir, "SysConfig.ini"), "a", encoding="utf-8") as config:
        config.write(f"\n[web]\nlisten=127.0.0.1:{port}\nurl=http://127.0.0.1:{port}\n")


def free_port():
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def phone_browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--lang=zh-CN",
                     f"--window-size={PHONE_WIDTH},{PHONE_HEIGHT}"):
        options.add_argument(argument)
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": PHONE_WIDTH, "height": PHONE_HEIGHT, "pixelRatio": 2}})
    browser = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
    browser.set_page_load_timeout(PAGE_TIMEOUT)
    return browser


def picture(session, browser, name):
    """The whole page at the phone's width, when the run was asked for pictures."""
    if not session.screenshot_dir:
        return
    os.makedirs(session.screenshot_dir, exist_ok=True)
    height = browser.execute_script("return document.documentElement.scrollHeight")
    browser.set_window_size(PHONE_WIDTH, max(PHONE_HEIGHT, height))
    browser.save_screenshot(os.path.join(session.screenshot_dir, name + ".png"))
    browser.set_window_size(PHONE_WIDTH, PHONE_HEIGHT)


def link_in_mail(session, mail_server, address):
    """The page the notice to `address` links to."""
    def notice():
        for message in mail_server.messages():
            if message["rcpt_tos"] == [address]:
                return message
        return None
    message = session.wait_until(notice, f"the notice to {address}")
    match = re.search(r"http://127\.0\.0\.1:\d+/request/\d+", message["body"])
    if not match:
        raise Failure(f"the notice carries no link to the request's page: {message['body']!r}")
    return match.group(0)


def wait_for_page(browser, title):
    deadline = time.monotonic() + PAGE_TIMEOUT
    while time.monotonic() < deadline:
        if browser.title.startswith(title):
            return
        time.sleep(0.2)
    raise Failure(f"the page {title} did not come; the browser shows {browser.title!r}: {browser.current_url}")


def page_gone(element):
    """A wait's condition: the page that held `element` has been replaced.
    While the next page takes its place, Chromium answers for the old
    element either that it is stale or that its node no longer belongs to the
    document; both mean it is gone."""
    from selenium.common.exceptions import StaleElementReferenceException, WebDriverException

    def gone(_):
        try:
            element.is_enabled()
            return False
        except StaleElementReferenceException:
            return True
        except WebDriverException as error:
            if "does not belong to the document" in (error.msg or ""):
                return True
            raise

    return gone


def decide_in_browser(session, link):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
    browser = phone_browser()
    try:
        # The link asks for the login first, then leads to the request.
        browser.get(link)
        wait_for_page(browser, "登录")
        picture(session, browser, "web-login")
        browser.find_element(By.ID, "name").send_keys("1003")
        browser.find_element(By.ID, "password").send_keys("wang.wu5")
        browser.find_element(By.CSS_SELECTOR, "main.login button[type=submit]").click()
        wait_for_page(browser, "申请详情")
        check_equal(browser.current_url, link, "the page the login leads to")
        text = browser.find_element(By.TAG_NAME, "main").text
        for expected in ("1001 张三", "部门经理确认", "环节2 · 等待总经理审批"):
            if expected not in text:
                raise Failure(f"the request's page does not show {expected!r}: {text!r}")
        picture(session, browser, "web-request")

        browser.get(link.split("/request/")[0] + "/pending")
        wait_for_page(browser, "待我处理")
        rows = browser.find_elements(By.CSS_SELECTOR, "ul.list li")
        check_equal(len(rows), 1, "the requests in 待我处理")
        picture(session, browser, "web-pending")
        rows[0].find_element(By.TAG_NAME, "a").click()
        wait_for_page(browser, "申请详情")

        decided_page = browser.find_element(By.TAG_NAME, "main")
        browser.find_element(By.XPATH, "//button[@value='确认']").click()
        # The answer is a page of the same title: wait until the one clicked on is gone.
        WebDriverWait(browser, PAGE_TIMEOUT).until(page_gone(decided_page))
        wait_for_page(browser, "申请详情")
        notice = browser.find_element(By.CSS_SELECTOR, "p.notice").text
        check_equal(notice, "审批已保存。", "the notice after the decision")
        if browser.find_elements(By.CSS_SELECTOR, "form.decision"):
            raise Failure("the decision form is still offered after the decision")
        picture(session, browser, "web-decided")

        browser.find_element(By.XPATH, "//nav//button[text()='退出']").click()
        wait_for_page(browser, "登录")
        browser.get(link)
        wait_for_page(browser, "登录")
    finally:
        browser.quit()


def own_requests_in_browser(session, base):
    """The employee's 我的申请 (a picture of it; no decision here)."""
    from selenium.webdriver.common.by import By
    browser = phone_browser()
    try:
        browser.get(base + "/mine")
        wait_for_page(browser, "登录")
        browser.find_element(By.ID, "name").send_keys("1001")
        browser.find_element(By.ID, "password").send_keys("zhang-3")
        browser.find_element(By.CSS_SELECTOR, "main.login button[type=submit]").click()
        wait_for_page(browser, "我的申请")
        text = browser.find_element(By.TAG_NAME, "main").text
        # Past its workflow's last stage, where no position decides.
        if "环节3（未设审批职务）" not in text:
            raise Failure(f"我的申请 does not show where the request stands: {text!r}")
        picture(session, browser, "web-mine")
    finally:
        browser.quit()


def check_trail(session):
    with session.database() as database:
        trail = database.execute("select 环节, 动作, 内容, 操作人, 操作人类别 from 审批记录 order by id").fetchall()
    check_equal(trail, [(0, "提交", "申请", "1001", "0"), (1, "确认", "部门经理确认", "1002", "0"),
                        (2, "确认", "总经理确认", "1003", "网页0")], "the decision trail")


def road(session):
    mail_server = desktop.MailServer(session)
    web = None
    try:
        mail_server.configure(session)
        port = free_port()
        configure_web(session, port)
        seed_organisation(session)
        web = WebServer(session)
        check_equal(web.port, port, "the port quorix-web serves")

        main = desktop.log_in(session, "1001", "zhang-3", employee=True)
        desktop.submit_request(session, main, "1001")
        desktop.end_by_menu(session, main)
        main = desktop.log_in(session, "1002", "Li-Si-4", employee=True)
        desktop.decide(session, main, "1002", "部门经理", "确认", stage=1)
        desktop.end_by_menu(session, main)

        link = link_in_mail(session, mail_server, desktop.ADDRESSES["1003"])
        decide_in_browser(session, link)
        own_requests_in_browser(session, f"http://127.0.0.1:{port}")

        main = desktop.log_in(session, e2e.ADMIN_NAME, e2e.ADMIN_PASSWORD)
        session.choose_menu(main, "工作流提交管理", "工作流查看")
        window = session.window("员工申请")
        grid = session.find(window, "the request overview", name="申请列表", roleName="table")
        check_equal(session.grid_rows(grid)[1],
                    [[desktop.WORKFLOW, "1001", "3", *desktop.STAGES, "", "", "", "部门经理确认", "总经理确认", "", "",
                      ""]], "the overview of the request decided in the browser")
        session.press(window, "退出")
        session.window_gone("员工申请")
        desktop.end_by_menu(session, main)
        check_trail(session)
    finally:
        if web:
            web.stop()
        mail_server.stop()


if __name__ == "__main__":
    raise SystemExit(e2e.run(road))
