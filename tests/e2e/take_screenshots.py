#!/usr/bin/python3
"""Pictures of the main screens for the README, taken on the demonstration
data by the end-to-end harness. Run through scripts/screenshots.sh, which
passes --build-dir and --screenshots docs/screenshots.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # a run leaves the source tree as it was

import quorix_e2e as e2e  # noqa: E402
from quorix_e2e import Failure  # noqa: E402

MAIN_CAPTION = "动态分布的工作流-设计制作Velmora"


def demo_employee(session):
    match = re.search(r"工号 (\S+)，密码 (\S+)", session.demo_login)
    if not match:
        raise Failure(f"quorix-admin demo printed no employee login: {session.demo_login!r}")
    return match.group(1), match.group(2)


def log_in(session, name, password, employee=False, picture=None):
    login = session.start_program()
    session.type_into(session.field(login, "用户名:"), name)
    session.type_into(session.field(login, "密  码:", role="password text"), password)
    if employee:
        session.click(session.find(login, "the employee check box", name="人员登陆-用户名输入员工号",
                                   roleName="check box"))
    if picture:
        session.screenshot(login, picture)
    session.press(login, "O确定")
    return session.window(MAIN_CAPTION)


def picture_with_menu_open(session, main, menu, picture):
    session.choose_menu(main, menu)
    session.screenshot(main, picture)
    session.choose_menu(main, menu)  # closes it again


def picture_modal(session, main, path, caption, picture, click_first_row=False, click_row=None):
    session.choose_menu(main, *path)
    window = session.window(caption)
    if click_first_row:
        click_row = 0
    if click_row is not None:
        grid = session.find(window, "the list", roleName="table")
        session.click(session.grid_cell(grid, click_row, 0))
    session.screenshot(window, picture)
    session.press(window, "退出")
    session.window_gone(caption)


# A few notices in the outbox, as the demonstration requests would have
# queued them: the request's workflow, employee and stage with its position,
# the recipient, the state, the tries, the server's answer, and the minutes
# since the mail was queued and until its latest or next try.
OUTBOX_MAILS = [
    ("请假审批", "1006", "赵敏", 2, "人事专员", "1004", "已发送", 1, None, 5820, -5819),
    ("请假审批", "1005", "陈伟", 1, "部门经理", "1002", "已发送", 1, None, 4440, -4439),
    ("请假审批", "1005", "陈伟", 1, "部门经理", "1007", "失败", 1,
     "550 5.1.1 <1007@example.com>: Recipient address rejected: User unknown", 4440, -4439),
    ("费用报销", "1007", "孙强", 1, "部门经理", "1002", "等待", 2,
     "421 4.7.0 Try again later, closing connection", 20, 3),
]


def plant_outbox(session):
    """Puts the notices of OUTBOX_MAILS into the demonstration database."""
    with session.database() as database:
        for workflow, ygh, name, stage, position, recipient, state, tries, error, age, due in OUTBOX_MAILS:
            where = f"环节{stage}（{position}）"
            subject = f"待审批：{workflow} {ygh} {name} {where}"
            body = (f"{ygh} {name} 的申请“{workflow}”已进入{where}，等待您审批。\n\n"
                    f"工作流：{workflow}\n员工号：{ygh}\n姓名：{name}\n状态：申请\n当前环节：{where}\n\n"
                    "请登录系统，在“工作流提交管理 → 待我处理”中处理这项申请。\n\n此邮件由系统自动发送，请勿回复。\n")
            database.execute(
                "insert into 邮件队列 (事物id, 工作流, Ygh, 环节, 收件人, 收件人工号, 主题, 正文, 状态, 次数, 错误, "
                "创建时间, 下次时间, 发送时间) values ((select min(id) from 事物 where 工作流 = ? and Ygh = ?), "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now', ?), datetime('now', ?), "
                "case when ? = '已发送' then datetime('now', ?) end)",
                (workflow, ygh, workflow, ygh, stage, recipient + "@example.com", recipient, subject, body, state,
                 tries, error, f"-{age} minutes", f"{due:+d} minutes", state, f"{due:+d} minutes"))


def substitutes_picture(session, main):
    """代理设置 with a substitution the administrator names through the screen."""
    session.choose_menu(main, "工作流提交管理", "代理设置")
    window = session.window("代理设置")
    session.type_into(session.field(window, "被代理人工号："), "1003")
    session.type_into(session.field(window, "代理人工号："), "1004")
    session.press(window, "设置代理")
    session.answer(e2e.APPLICATION_NAME, "代理设置已保存。")
    session.screenshot(window, "substitutes-settings")
    session.press(window, "退出")
    session.window_gone("代理设置")


def administrator_screens(session):
    plant_outbox(session)
    main = log_in(session, e2e.ADMIN_NAME, e2e.ADMIN_PASSWORD, picture="login")
    picture_with_menu_open(session, main, "工作流提交管理", "main-administrator")

    session.choose_menu(main, "基本设置", "职务维护")
    positions = session.window("职务维护")
    session.screenshot(positions, "positions")
    session.press(positions, "退出(E)")
    session.window_gone("职务维护")

    picture_modal(session, main, ["工作流管理", "工作流设置"], "工作流设置调整", "workflow-definitions",
                  click_first_row=True)
    picture_modal(session, main, ["工作流提交管理", "工作流查看"], "员工申请", "request-overview")
    picture_modal(session, main, ["工作流提交管理", "审批记录"], "审批记录", "approval-trail")
    picture_modal(session, main, ["基本设置", "邮件队列"], "邮件队列", "mail-outbox", click_first_row=True)
    substitutes_picture(session, main)
    session.end_program()


def plant_stage_limit(session, workflow, stage, hours):
    """A time limit of `hours` on a stage of a demonstration workflow."""
    with session.database() as database:
        database.execute("insert into 环节时限 (工作流, 环节, 时限) values (?, ?, ?)", (workflow, stage, hours))


def employee_screens(session):
    number, password = demo_employee(session)
    main = log_in(session, number, password, employee=True)
    picture_with_menu_open(session, main, "工作流提交管理", "main-employee")
    picture_modal(session, main, ["工作流提交管理", "工作流提交添加"], "员工申请" + number,
                  "request-submission", click_first_row=True)
    picture_modal(session, main, ["工作流提交管理", "工作流处理"], "员工申请" + number,
                  "request-processing", click_first_row=True)
    picture_modal(session, main, ["工作流提交管理", "待我处理"], "待我处理", "pending-requests")
    # Past a limit of twelve hours, the expense claim of 20 hours comes first,
    # in red (shown with the other row chosen, so that no highlight covers it).
    plant_stage_limit(session, "费用报销", 1, 12)
    picture_modal(session, main, ["工作流提交管理", "待我处理"], "待我处理", "pending-overdue", click_row=1)
    session.end_program()


def bulk_result_screen(session):
    """批量确认 of everything waiting for the demonstration employee, and its
    result list; last, as it decides those requests."""
    from dogtail import rawinput
    number, password = demo_employee(session)
    main = log_in(session, number, password, employee=True)
    session.choose_menu(main, "工作流提交管理", "待我处理")
    pending = session.window("待我处理")
    grid = session.find(pending, "the list", roleName="table")
    session.click(session.grid_cell(grid, 0, 0))
    rawinput.keyCombo("<Control>a")
    session.press(pending, "批量确认")
    session.press(session.window("批量确认", roles=("alert", "dialog")), "确定")
    results = session.window("批量处理结果")
    session.screenshot(results, "bulk-results")
    session.press(results, "关闭")
    session.window_gone("批量处理结果")
    session.press(pending, "退出")
    session.window_gone("待我处理")
    session.end_program()


def hidden_screens(session, build_dir):
    """Screens behind hidden menu entries, opened by the gallery program."""
    config = os.path.join(session.work_dir, "gallery.ini")
    with open(config, "w", encoding="utf-8") as file:
        file.write(f"[sql]\nengine=sqlite\nserver={os.path.join(session.program_dir, 'quorix.db')}\n")
    gallery = os.path.join(build_dir, "tests", "e2e", "quorix-screen-gallery")

    session.launch([gallery, config, "employee-query"])
    query = session.window("员工资料查询")
    session.press(query, "查询")
    session.screenshot(query, "employee-query")

    session.launch([gallery, config, "personnel-chart"])
    chart = session.window("frm_rsqkqxfs")
    session.press(chart, "生成曲线")
    session.screenshot(chart, "personnel-chart")

    session.launch([gallery, config, "salary-report"])
    report = session.window("员工工资报表")
    session.press(report, "查询所有")
    session.screenshot(report, "salary-report")
    session.press(report, "打印")
    preview = session.wait_until(
        lambda: next((w for w in session.top_windows() if w.name != "员工工资报表"), None),
        "the report preview")
    session.screenshot(preview, "report-preview")
    session.end_program()


def screens(session):
    if not session.screenshot_dir:
        raise Failure("give --screenshots DIR")
    administrator_screens(session)
    employee_screens(session)
    hidden_screens(session, os.path.abspath(e2e.parse_arguments(sys.argv[1:]).build_dir))
    bulk_result_screen(session)


if __name__ == "__main__":
    raise SystemExit(e2e.run(screens, demo=True))
