#!/usr/bin/python3
"""The road of one request, through the installed program on a real X server.

A wrong password is refused first. The administrator finds his account in
the account list and adds a second administrator, keeps the positions and the
employees (one entered with a wrong position and corrected in the maintenance
screen) and defines a two-stage workflow; he ends the program. The employee
logs in, submits a request on it and finds he may not decide it himself. The
holder of the first stage confirms it, the holder of the second rejects it,
and the added administrator logs in and finds both decisions in the overview.
The second holder finds the request in 待我处理 (and the count in the main
window's status bar) and decides it from there; the column titles a screen
reader holds stay readable while the list is read again. The added
administrator reads every step with its person in 审批记录 and exports it. At
the end the database holds exactly that, the decision trail included.

Then the second holder goes on leave: he names the first holder his
substitute in 代理设置. The employee submits a second request; the first
holder confirms its first stage from 待我处理, finds it there again at the
second stage marked 代 with the absent holder's name, and decides that too.
审批记录 shows both names: the substitute as 操作人, the absent holder as
被代理人.

SysConfig.ini names a mail server ([mail]): an SMTP server on this computer
(tests/support/smtp_sink.py). The holder of each stage a request enters, and
his substitute while one stands in for him, is told by e-mail at the address
the personnel office keeps; each mail arrives there once, and the outbox
holds them as sent.

Run it through ctest (label e2e).
"""

import glob
import json
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # a test run leaves the source tree as it was

import quorix_e2e as e2e  # noqa: E402
from quorix_e2e import Failure, check_equal  # noqa: E402

MAIN_CAPTION = "动态分布的工作流-设计制作Velmora"
ADMIN_MENU_BAR = ["基本设置", "人员管理", "工作流管理", "工作流提交管理", "退出"]
POSITIONS = ["职员", "部门经理", "总经理"]
# (number, name, password, position)
EMPLOYEES = [
    ("1001", "张三", "zhang-3", "职员"),
    ("1002", "李四", "Li-Si-4", "部门经理"),
    ("1003", "王五", "wang.wu5", "总经理"),
]
# 王五 is entered with this position first and corrected in the maintenance screen.
MISTAKEN_POSITION = "职员"
SECOND_ADMIN = ("审批员", "Shen-pi-9")
WORKFLOW = "请假"
STAGES = ["部门经理", "总经理"]
ADDRESSES = {"1001": "zhangsan@example.com", "1002": "lisi@example.com", "1003": "wangwu@example.com"}
SMTP_SINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support", "smtp_sink.py")
# (recipient, subject) of the mails of the road: the holder of each stage
# entered, and for the second request's second stage his substitute too.
MAILS = [
    (ADDRESSES["1002"], f"待审批：{WORKFLOW} 1001 张三 环节1（部门经理）"),
    (ADDRESSES["1003"], f"待审批：{WORKFLOW} 1001 张三 环节2（总经理）"),
    (ADDRESSES["1002"], f"待审批：{WORKFLOW} 1001 张三 环节1（部门经理）"),
    (ADDRESSES["1003"], f"待审批：{WORKFLOW} 1001 张三 环节2（总经理）"),
    (ADDRESSES["1002"], f"待审批：{WORKFLOW} 1001 张三 环节2（总经理）"),
]
# The second holder's substitute while he is on leave: (number, name).
ABSENT = ("1003", "王五")
SUBSTITUTE = ("1002", "李四")


def log_in(session, name, password, employee=False):
    """Starts the program and logs in; returns the main window."""
    login = session.start_program()
    check_equal(session.field(login, "用户名:").text, "admin", "the user name box when the dialog opens")
    session.type_into(session.field(login, "用户名:"), name)
    session.type_into(session.field(login, "密  码:", role="password text"), password)
    check_box = session.find(login, "the employee login check box", name="人员登陆-用户名输入员工号",
                             roleName="check box")
    if employee != check_box.checked:
        session.click(check_box)
    session.press(login, "O确定")
    main = session.window(MAIN_CAPTION)
    session.window_gone("系统登录")
    return main


def menu_bar_entries(session, main):
    bar = session.find(main, "the menu bar", roleName="menu bar")
    return [item.name for item in bar.children if item.showing]


def refused_login(session):
    """A wrong password is refused with its notice, and the dialog stays."""
    login = session.start_program()
    session.type_into(session.field(login, "密  码:", role="password text"), "wrong-password")
    session.press(login, "O确定")
    session.answer("请重新输入！", "密码或工号不正确")
    session.window("系统登录")
    session.end_program()


def keep_positions(session, main):
    session.choose_menu(main, "基本设置", "职务维护")
    window = session.window("职务维护")
    session.press(window, "新增(A)")
    entry = session.field(window, "请输入新职务")
    for index, position in enumerate(POSITIONS):
        session.type_into(entry, position)
        session.press(window, "提交(X)")
        session.answer("系统提示", "您确认要提交吗？")
        more = index + 1 < len(POSITIONS)
        session.answer("系统提示", "您继续要新增吗？", button="确定" if more else "取消")
    grid = session.find(window, "the position list", name="已设置的职务", roleName="table")
    titles, rows = session.grid_rows(grid)
    check_equal(titles, ["职务名称"], "the position list's columns")
    check_equal(rows, [[position] for position in POSITIONS], "the position list")
    session.press(window, "退出(E)")
    session.window_gone("职务维护")


def keep_employees(session, main):
    session.choose_menu(main, "人员管理", "员工基本信息输入")
    window = session.window("员工基本信息输入")
    session.press(window, "增加(I)")
    for index, (number, name, password, position) in enumerate(EMPLOYEES):
        session.type_into(session.field(window, "员工工号"), number)
        session.type_into(session.field(window, "姓    名"), name)
        session.type_into(session.field(window, "登陆密码", role="password text"), password)
        entered = MISTAKEN_POSITION if number == "1003" else position
        session.choose(session.field(window, "职    务", role="combo box"), entered)
        session.press(window, "提交(X)")
        session.answer("系统提示", "您确认要提交吗？")
        more = index + 1 < len(EMPLOYEES)
        session.answer("系统提示", "该记录提交成功,继续提交吗?", button="确定" if more else "取消")
    session.press(window, "退出(E)")
    session.window_gone("员工基本信息输入")


def correct_position(session, main, number, name, position):
    """Looks an employee up in the maintenance screen and changes his
    position; his password stays as it was (the test logs in with it later)."""
    session.choose_menu(main, "人员管理", "员工基本信息维护")
    window = session.window("员工基本信息维护")
    session.type_into(session.field(window, "员工工号"), number)
    session.press(window, "查询(Q)")
    name_box = session.field(window, "姓    名")
    session.wait_until(lambda: name_box if name_box.text == name else None,
                       f"the name {name} of employee {number}")
    position_box = session.field(window, "职    务", role="combo box")
    check_equal(session.combo_text(position_box), MISTAKEN_POSITION, "the position as entered")
    session.press(window, "修改(E)")
    session.choose(position_box, position)
    session.press(window, "提交(X)")
    session.answer("Information", "是否保存员工数据？", button="是")
    session.answer("Information", "数据提交成功!")
    session.press(window, "退出(E)")
    session.window_gone("员工基本信息维护")


def keep_accounts(session, main):
    """The account list shows the administrator with his password masked; a
    second administrator is added through the list's add dialog."""
    session.choose_menu(main, "基本设置", "用户管理")
    window = session.window("用户管理")
    grid = session.find(window, "the account list", name="用户列表", roleName="table")
    titles, rows = session.grid_rows(grid)
    check_equal(titles, ["用户名", "密码"], "the account list's columns")
    check_equal([row[0] for row in rows], [e2e.ADMIN_NAME], "the account list")
    if not rows[0][1] or set(rows[0][1]) != {"*"}:
        raise Failure(f"the account list shows the password as {rows[0][1]!r}, not as a mask")

    session.press(window, "A增加")
    dialog = session.window("增加用户")
    name, password = SECOND_ADMIN
    session.type_into(session.field(dialog, "用户名:"), name)
    session.type_into(session.field(dialog, "密 码:", role="password text"), password)
    session.type_into(session.field(dialog, "校验密码:", role="password text"), password)
    session.press(dialog, "确认")
    session.wait_until(lambda: grid if [row[0] for row in session.grid_rows(grid)[1]] == [e2e.ADMIN_NAME, name]
                       else None, f"the new account {name} in the list")
    session.press(dialog, "关闭")
    session.window_gone("增加用户")
    session.press(window, "C关闭")
    session.window_gone("用户管理")


def define_workflow(session, main):
    session.choose_menu(main, "工作流管理", "工作流设置")
    window = session.window("工作流设置调整")
    check_equal(session.field(window, "名称:").text, "Edit1", "the name box when the screen opens")
    check_equal(session.button(window, "保存").sensitive, False, "保存 when the screen opens")
    session.type_into(session.field(window, "名称:"), WORKFLOW)
    for stage, position in enumerate(STAGES, start=1):
        session.choose(session.control(window, f"环节{stage}", "combo box"), position)
    session.press(window, "增加")
    grid = session.find(window, "the workflow list", name="工作流列表", roleName="table")
    expected = [WORKFLOW, *STAGES, "", "", ""]
    session.wait_until(lambda: grid if session.grid_rows(grid)[1] == [expected] else None,
                       f"the workflow {expected} in the list")
    check_equal(session.grid_rows(grid)[0], ["名称", "环节1", "环节2", "环节3", "环节4", "环节5"],
                "the workflow list's columns")
    session.press(window, "退出")
    session.window_gone("工作流设置调整")


def submit_request(session, main, number, earlier=0):
    """Submits a request; `earlier` requests of his are in his list before."""
    session.choose_menu(main, "工作流提交管理", "工作流提交添加")
    window = session.window("员工申请" + number)
    grid = session.find(window, "the request list", name="申请列表", roleName="table")
    own = [[WORKFLOW, number, "申请"]] * earlier
    check_equal(session.grid_rows(grid)[1], own, "an employee's own requests before he submits one")
    session.choose(session.field(window, "工作流:", role="combo box"), WORKFLOW)
    session.choose(session.field(window, "员工号:", role="combo box"), number)
    name_box = session.field(window, "员工姓名:")
    session.wait_until(lambda: name_box if name_box.text == "张三" else None,
                       "the employee's name 张三 beside his number")
    session.choose(session.field(window, "状态:", role="combo box"), "申请")
    session.press(window, "增加")
    session.wait_until(lambda: grid if session.grid_rows(grid)[1] == own + [[WORKFLOW, number, "申请"]] else None,
                       "the new request in the list")
    check_equal(session.grid_rows(grid)[0], ["工作流", "员工工号", "状态"], "the request list's columns")
    session.press(window, "退出")
    session.window_gone(window.name)


def open_processing(session, main, login_name):
    session.choose_menu(main, "工作流提交管理", "工作流处理")
    window = session.window("员工申请" + login_name)
    grid = session.find(window, "the request list", name="申请列表", roleName="table")
    return window, grid


def decision_buttons_shown(session, window):
    """Which of the two decision buttons the stage test left shown."""
    shown = {node.name for node in window.findChildren(lambda n: n.roleName == "push button")
             if node.showing}
    return [caption for caption in ("确认操作", "保存") if caption in shown]


def cannot_decide(session, main, login_name, number):
    """The stage test hides the decision buttons from a user whose position
    does not hold the request's stage."""
    window, grid = open_processing(session, main, login_name)
    session.click(session.grid_cell(grid, 0, 0))
    number_box = session.field(window, "员工号:", role="combo box")
    session.wait_until(lambda: number_box if session.combo_text(number_box) == number else None,
                       "the clicked request's employee number")
    check_equal(decision_buttons_shown(session, window), [], "the decision buttons for a non-holder")
    session.press(window, "退出")
    session.window_gone(window.name)


def decide(session, main, login_name, position, decision, stage):
    window, grid = open_processing(session, main, login_name)
    check_equal(decision_buttons_shown(session, window), [], "the decision buttons before a click")
    session.click(session.grid_cell(grid, 0, 0))
    session.wait_until(lambda: window if decision_buttons_shown(session, window) == ["确认操作", "保存"]
                       else None, "确认操作 and 保存 for the stage's holder")
    check_equal(session.field(window, "员工姓名:").text, "张三", "the requesting employee's name")
    status = session.field(window, "状态:", role="combo box")
    session.press(window, "确认操作")
    session.choose(status, position + decision)
    session.press(window, "保存")
    session.answer(e2e.APPLICATION_NAME, "确认成功,进入下一环节!")
    # The list is read again once the notice is answered.
    moved_on = [[WORKFLOW, "1001", str(stage + 1), *STAGES, "", "", ""]]
    session.wait_until(lambda: grid if session.grid_rows(grid)[1] == moved_on else None,
                       f"the request at stage {stage + 1} in the list")
    check_equal(session.grid_rows(grid)[0], ["工作流", "员工工号", "环节", "环节1", "环节2", "环节3", "环节4", "环节5"],
                "the processing list's columns")
    session.press(window, "退出")
    session.window_gone(window.name)


def pending_count(session, main):
    """The count the main window's status bar shows; 0 when it shows none."""
    labels = [node.name for node in main.findChildren(lambda n: n.roleName == "label") if node.name]
    for label in labels:
        match = re.fullmatch(r"待我处理：(\d+) 条", label)
        if match:
            return int(match.group(1))
    return 0


def decide_from_pending_list(session, main, login_name, position, decision, stage):
    """The holder of the next stage finds the request in 待我处理 and decides
    it in 工作流处理, opened on it from there."""
    session.wait_until(lambda: main if pending_count(session, main) == 1 else None,
                       "待我处理：1 条 in the status bar")
    session.choose_menu(main, "工作流提交管理", "待我处理")
    pending = session.window("待我处理")
    grid = session.find(pending, "the pending list", name="待我处理的申请", roleName="table")
    titles, rows = session.grid_rows(grid)
    check_equal(titles, ["工作流", "员工工号", "员工姓名", "环节", "已等待"], "the pending list's columns")
    check_equal([row[:4] for row in rows], [[WORKFLOW, "1001", "张三", str(stage)]], "the pending list")
    held_headers = session.column_headers(grid)
    check_equal([header.name for header in held_headers], titles, "the pending list's column headers")
    session.click(session.grid_cell(grid, 0, 0))
    session.press(pending, "处理")
    window = session.window("员工申请" + login_name)
    session.wait_until(lambda: window if decision_buttons_shown(session, window) == ["确认操作", "保存"]
                       else None, "确认操作 and 保存 on the request chosen in 待我处理")
    session.press(window, "确认操作")
    session.choose(session.field(window, "状态:", role="combo box"), position + decision)
    session.press(window, "保存")
    session.answer(e2e.APPLICATION_NAME, "确认成功,进入下一环节!")
    session.press(window, "退出")
    session.window_gone(window.name)
    # The list is read again meanwhile: the headers a screen reader held keep
    # their titles throughout.
    for _ in range(8):
        check_equal([header.name for header in held_headers], titles,
                    "the column headers held while 待我处理 is read again")
    session.wait_until(lambda: grid if session.grid_rows(grid)[1] == [] else None,
                       "the decided request gone from 待我处理")
    check_equal([header.name for header in held_headers], titles,
                "the column headers held after the list was read again")
    check_equal(session.grid_rows(grid)[0], titles, "the pending list's columns after it was read again")
    session.press(pending, "退出")
    session.window_gone("待我处理")
    session.wait_until(lambda: main if pending_count(session, main) == 0 else None,
                       "no count in the status bar once nothing waits")


def name_substitute(session, main, absent, substitute):
    """The absent employee names his substitute in 代理设置, from today to
    today (the dates the screen proposes)."""
    session.choose_menu(main, "工作流提交管理", "代理设置")
    window = session.window("代理设置")
    check_equal(session.field(window, "被代理人工号：").text, absent[0], "the absent employee's own number")
    session.type_into(session.field(window, "代理人工号："), substitute[0])
    session.press(window, "设置代理")
    session.answer(e2e.APPLICATION_NAME, "代理设置已保存。")
    grid = session.find(window, "the substitutions", name="代理设置列表", roleName="table")
    titles, rows = session.grid_rows(grid)
    check_equal(titles[:5], ["被代理人", "代理人", "开始日期", "结束日期", "状态"], "the substitutions' columns")
    check_equal([row[:2] + row[4:5] for row in rows], [[" ".join(absent), " ".join(substitute), "进行中"]],
                "the substitution named")
    check_equal(rows[0][2], rows[0][3], "the substitution's days, today to today")
    session.press(window, "退出")
    session.window_gone("代理设置")


def open_pending_request(session, pending, grid, login_name):
    """处理 on the only request of 待我处理: 工作流处理 opened on it, with
    its decision buttons shown."""
    session.click(session.grid_cell(grid, 0, 0))
    session.press(pending, "处理")
    window = session.window("员工申请" + login_name)
    session.wait_until(lambda: window if decision_buttons_shown(session, window) == ["确认操作", "保存"]
                       else None, "确认操作 and 保存 on the request chosen in 待我处理")
    return window


def decide_as_substitute(session, main, login_name, position):
    """The substitute decides the first stage for his own position and then,
    from the same list read again, the second stage for the absent holder,
    marked as such, in the name of that stage's position."""
    session.wait_until(lambda: main if pending_count(session, main) == 1 else None,
                       "待我处理：1 条 in the status bar")
    session.choose_menu(main, "工作流提交管理", "待我处理")
    pending = session.window("待我处理")
    grid = session.find(pending, "the pending list", name="待我处理的申请", roleName="table")
    titles = ["工作流", "员工工号", "员工姓名", "环节", "已等待", "代理"]
    mark = "代 " + ABSENT[1]
    for stage, shown_mark, decided_as in ((1, "", position), (2, mark, STAGES[1])):
        expected = [[WORKFLOW, "1001", "张三", str(stage), shown_mark]]
        session.wait_until(lambda: grid if [row[:4] + row[5:] for row in session.grid_rows(grid)[1]] == expected
                           else None, f"the request at stage {stage} in 待我处理, marked {shown_mark!r}")
        check_equal(session.grid_rows(grid)[0], titles, "a substitute's pending list's columns")
        window = open_pending_request(session, pending, grid, login_name)
        session.press(window, "确认操作")
        session.choose(session.field(window, "状态:", role="combo box"), decided_as + "确认")
        session.press(window, "保存")
        session.answer(e2e.APPLICATION_NAME, "确认成功,进入下一环节!")
        session.press(window, "退出")
        session.window_gone(window.name)
    session.wait_until(lambda: grid if session.grid_rows(grid)[1] == [] else None,
                       "the decided request gone from 待我处理")
    session.press(pending, "退出")
    session.window_gone("待我处理")


TRAIL = [  # (环节, 动作, 内容, 操作人, 被代理人), newest first
    ("2", "确认", "总经理确认", "1002", "1003"),
    ("1", "确认", "部门经理确认", "1002", ""),
    ("0", "提交", "申请", "1001", ""),
    ("2", "驳回", "总经理驳回", "1003", ""),
    ("1", "确认", "部门经理确认", "1002", ""),
    ("0", "提交", "申请", "1001", ""),
]


def read_and_export_trail(session, main):
    session.choose_menu(main, "工作流提交管理", "审批记录")
    window = session.window("审批记录")
    grid = session.find(window, "the trail", name="审批记录", roleName="table")
    titles, rows = session.grid_rows(grid)
    check_equal(titles, ["时间", "工作流", "员工工号", "环节", "动作", "内容", "原因", "操作人", "被代理人", "等待时间"],
                "the trail's columns")
    check_equal([(row[3], row[4], row[5], row[7], row[8]) for row in rows], TRAIL, "every step with its person")
    session.press(window, "导出")
    # Without a spreadsheet application on the virtual desktop the program
    # names the saved workbook.
    box = session.window(e2e.APPLICATION_NAME, roles=("alert", "dialog"))
    text = session.wait_until(
        lambda: next((node.name for node in box.findChildren(lambda n: n.roleName == "label")
                      if node.name and node.name.startswith("电子表格已保存为")), None),
        "the saved workbook's name")
    path = re.match(r"电子表格已保存为 (\S+\.xlsx)", text).group(1)
    session.press(box, "确定")
    import openpyxl
    sheet = openpyxl.load_workbook(path).active
    exported = [tuple(str(cell) if cell is not None else "" for cell in row)
                for row in sheet.iter_rows(values_only=True)]
    check_equal(exported[0], tuple(titles), "the exported titles")
    check_equal([(row[3], row[4], row[5], row[7], row[8]) for row in exported[1:]], TRAIL, "the exported trail")
    session.press(window, "退出")
    session.window_gone("审批记录")


def look_at_overview(session, main):
    session.choose_menu(main, "工作流提交管理", "工作流查看")
    window = session.window("员工申请")
    grid = session.find(window, "the request overview", name="申请列表", roleName="table")
    titles, rows = session.grid_rows(grid)
    check_equal(titles, ["工作流", "员工工号", "环节", "环节1", "环节2", "环节3", "环节4", "环节5",
                         "环节1确认", "环节2确认", "环节3确认", "环节4确认", "环节5确认"],
                "the overview's columns")
    check_equal(rows, [[WORKFLOW, "1001", "3", *STAGES, "", "", "", "部门经理确认", "总经理驳回", "", "", ""],
                       [WORKFLOW, "1001", "3", *STAGES, "", "", "", "部门经理确认", "总经理确认", "", "", ""]],
                "the overview of the decided requests")
    session.press(window, "退出")
    session.window_gone("员工申请")


def end_by_menu(session, main, *path):
    """Ends the program by a menu entry: 退出 on the menu bar unless a path
    to another entry is given."""
    if path:
        session.choose_menu(main, *path)
    else:
        session.click(session.find(main, "the menu entry 退出", name="退出", roleName="menu item"))
    check_equal(session.wait_for_exit(), 0, f"the program's exit status after {path[-1] if path else '退出'}")


class MailServer:
    """The SMTP server of the road, on this computer, and what it received."""

    def __init__(self, session):
        self.folder = os.path.join(session.work_dir, "mail")
        # The pipe on its standard input ends it with this script, whatever happens.
        self.process = subprocess.Popen([sys.executable, SMTP_SINK, "--folder", self.folder],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().split()
        if len(ready) != 2 or ready[0] != "ready":
            raise Failure(f"the SMTP server did not start: {ready!r}")
        self.port = int(ready[1])

    def configure(self, session):
        """Adds [mail] to the program's SysConfig.ini."""
        with open(os.path.join(session.program_dir, "SysConfig.ini"), "a", encoding="utf-8") as config:
            config.write(f"\n[mail]\nserver=127.0.0.1:{self.port}\nsecurity=none\nfrom=quorix@example.com\n")

    def messages(self):
        received = []
        for path in glob.glob(os.path.join(self.folder, "*.json")):
            with open(path, encoding="utf-8") as file:
                received.append(json.load(file))
        return received

    def stop(self):
        self.process.terminate()
        self.process.wait()


def keep_addresses(session):
    """The addresses the personnel office keeps (no screen on the road edits them)."""
    with session.database() as database:
        database.executemany("update ygzlb set Email = ? where Ygh = ?",
                             [(address, number) for number, address in ADDRESSES.items()])


def check_mails(session, mail_server):
    """Each mail of the road arrived once, at its recipient; the outbox holds them as sent."""
    def arrived():
        messages = mail_server.messages()
        return messages if len(messages) >= len(MAILS) else None
    session.wait_until(arrived, f"{len(MAILS)} mails at the SMTP server")
    received = sorted((tuple(message["rcpt_tos"]), message["subject"]) for message in mail_server.messages())
    check_equal(received, sorted(((recipient,), subject) for recipient, subject in MAILS), "the mails received")
    to_manager = next(message for message in mail_server.messages() if message["rcpt_tos"] == [ADDRESSES["1003"]])
    if "部门经理确认" not in to_manager["body"]:
        raise Failure(f"the mail to the second stage's holder does not name the first decision: {to_manager['body']!r}")
    with session.database() as database:
        outbox = database.execute("select 收件人工号, 收件人, 环节, 状态, 次数 from 邮件队列 order by id").fetchall()
    check_equal(outbox, [(number, ADDRESSES[number], stage, "已发送", 0)
                         for number, stage in (("1002", 1), ("1003", 2), ("1002", 1), ("1003", 2), ("1002", 2))],
                "the outbox")


def check_database(session):
    with session.database() as database:
        accounts = database.execute("select dlyh, pswd from yhklb order by dlyh").fetchall()
        check_equal(sorted(name for name, _ in accounts), sorted([e2e.ADMIN_NAME, SECOND_ADMIN[0]]),
                    "the stored accounts")
        if dict(accounts)[SECOND_ADMIN[0]] == SECOND_ADMIN[1]:
            raise Failure("the added administrator's password is stored in the clear")
        positions = [row[0] for row in database.execute("select mc from jbcsb where lx = 3 order by id")]
        check_equal(positions, POSITIONS, "the stored positions")
        employees = database.execute("select Ygh, Xm, Zw, pswd from ygzlb order by Ygh").fetchall()
        check_equal([row[:3] for row in employees], [entry[0:2] + entry[3:] for entry in EMPLOYEES],
                    "the stored employees")
        for (number, _, stored, _), (_, _, typed, _) in zip(employees, EMPLOYEES):
            if stored == typed or not stored:
                raise Failure(f"the password of employee {number} is stored in the clear or not at all")
        workflows = database.execute("select 名称, t1, t2, t3, t4, t5 from 工作流设置").fetchall()
        check_equal(workflows, [(WORKFLOW, *STAGES, "", "", "")], "the stored workflow")
        requests = database.execute(
            "select 工作流, Ygh, 状态, 环节, zt1, zt2, zt3, zt4, zt5 from 事物").fetchall()
        check_equal(requests, [(WORKFLOW, "1001", "申请", 3, "部门经理确认", "总经理驳回", None, None, None),
                               (WORKFLOW, "1001", "申请", 3, "部门经理确认", "总经理确认", None, None, None)],
                    "the stored requests")
        trail = database.execute(
            "select 环节, 动作, 内容, 操作人, 操作人类别, 被代理人 from 审批记录 order by id").fetchall()
        check_equal(trail, [(int(stage), action, content, actor, "0", acted_for or None)
                            for stage, action, content, actor, acted_for in reversed(TRAIL)],
                    "the stored decision trail")
        substitutions = database.execute("select Ygh, 代理人, 设置人 from 代理设置").fetchall()
        check_equal(substitutions, [(ABSENT[0], SUBSTITUTE[0], ABSENT[0])], "the stored substitution")


def road(session):
    mail_server = MailServer(session)
    try:
        mail_server.configure(session)
        road_with_mail(session, mail_server)
    finally:
        mail_server.stop()


def road_with_mail(session, mail_server):
    refused_login(session)

    main = log_in(session, e2e.ADMIN_NAME, e2e.ADMIN_PASSWORD)
    check_equal(menu_bar_entries(session, main), ADMIN_MENU_BAR, "an administrator's menu bar")
    keep_accounts(session, main)
    keep_positions(session, main)
    keep_employees(session, main)
    keep_addresses(session)
    correct_position(session, main, "1003", "王五", "总经理")
    define_workflow(session, main)
    end_by_menu(session, main, "基本设置", "退出系统")

    main = log_in(session, "1001", "zhang-3", employee=True)
    check_equal(menu_bar_entries(session, main), ["工作流提交管理", "退出"], "an employee's menu bar")
    submit_request(session, main, "1001")
    cannot_decide(session, main, "1001", "1001")
    end_by_menu(session, main)

    main = log_in(session, "1002", "Li-Si-4", employee=True)
    decide(session, main, "1002", "部门经理", "确认", stage=1)
    end_by_menu(session, main)

    main = log_in(session, "1003", "wang.wu5", employee=True)
    decide_from_pending_list(session, main, "1003", "总经理", "驳回", stage=2)
    # He goes on leave.
    name_substitute(session, main, ABSENT, SUBSTITUTE)
    end_by_menu(session, main)

    main = log_in(session, "1001", "zhang-3", employee=True)
    submit_request(session, main, "1001", earlier=1)
    end_by_menu(session, main)

    main = log_in(session, "1002", "Li-Si-4", employee=True)
    decide_as_substitute(session, main, "1002", "部门经理")
    end_by_menu(session, main)

    main = log_in(session, *SECOND_ADMIN)
    check_equal(menu_bar_entries(session, main), ADMIN_MENU_BAR, "the added administrator's menu bar")
    look_at_overview(session, main)
    read_and_export_trail(session, main)
    end_by_menu(session, main)

    check_database(session)
    check_mails(session, mail_server)


if __name__ == "__main__":
    raise SystemExit(e2e.run(road))
