#!/usr/bin/python3
"""Window sizes and places under a window manager that draws frames.

The installed program runs on a virtual screen with openbox. The
administrator (with the hidden payroll entries shown) opens every screen
that is designed by its outer size, the way a user does, and the outer
rectangle of each, the frame openbox reports (_NET_FRAME_EXTENTS) around the
client window included, must be the designed one: its size, and its place
(a fixed place, or centred on the screen, the desktop or the main window).

Run it through ctest (label e2e).
"""

import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # a test run leaves the source tree as it was

import quorix_e2e as e2e  # noqa: E402
from quorix_e2e import Failure  # noqa: E402

MAIN_CAPTION = "动态分布的工作流-设计制作Velmora"
FIXED_PLACE = (219, 176)
SETTLE_READS = 3  # the same rectangle this many times in a row counts as settled
SETTLE_INTERVAL = 0.3

# (menu path or None for a button of the account list, caption, outer size,
#  place: (x, y), "screen" or "main window", button that closes it)
SCREENS = [
    (["工作流管理", "工作流设置"], "工作流设置调整", (741, 371), "screen", "退出"),
    (["工作流提交管理", "工作流提交添加"], "员工申请" + e2e.ADMIN_NAME, (741, 414), FIXED_PLACE, "退出"),
    (["工作流提交管理", "工作流处理"], "员工申请" + e2e.ADMIN_NAME, (745, 367), FIXED_PLACE, "退出"),
    (["工作流提交管理", "工作流查看"], "员工申请", (745, 367), FIXED_PLACE, "退出"),
    (["人员管理", "员工基本信息输入"], "员工基本信息输入", (711, 273), "main window", "退出(E)"),
    (["人员管理", "员工基本信息维护"], "员工基本信息维护", (713, 266), "screen", "退出(E)"),
    (["报表系统", "员工工资报表"], "员工工资报表", (671, 480), FIXED_PLACE, "退出"),
    (["报表系统", "员工纳税报表"], "员工纳税报表", (696, 480), FIXED_PLACE, "退出"),
]
# Opened by the buttons of 用户管理: (button, caption, outer size); centred on the screen.
ACCOUNT_DIALOGS = [
    ("A增加", "增加用户", (254, 248)),
    ("M修改", "修改密码", (254, 287)),
]


def x_tool(*command):
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run(command, capture_output=True, text=True, check=True, env=environment).stdout


def screen_rectangle():
    """The whole virtual screen; openbox keeps no part of it for panels."""
    info = x_tool("xwininfo", "-root")
    width, height = (int(re.search(label + r":\s+(\d+)", info).group(1)) for label in ("Width", "Height"))
    return (0, 0, width, height)


def client_windows(pid):
    """The X windows the window manager manages for the process: {caption: id}."""
    listing = x_tool("xprop", "-root", "_NET_CLIENT_LIST")
    windows = {}
    for window_id in re.findall(r"0x[0-9a-f]+", listing):
        properties = x_tool("xprop", "-id", window_id, "_NET_WM_PID", "_NET_WM_NAME")
        pid_match = re.search(r"_NET_WM_PID\(CARDINAL\) = (\d+)", properties)
        name_match = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', properties)
        if pid_match and name_match and int(pid_match.group(1)) == pid:
            windows[name_match.group(1)] = window_id
    return windows


def outer_rectangle(window_id):
    """(x, y, width, height) of the window with the frame the window manager
    reports around it, or None while it reports none."""
    extents = re.search(r"= (\d+), (\d+), (\d+), (\d+)", x_tool("xprop", "-id", window_id, "_NET_FRAME_EXTENTS"))
    if not extents:
        return None
    left, right, top, bottom = map(int, extents.groups())
    info = x_tool("xwininfo", "-id", window_id)

    def number(label):
        return int(re.search(label + r":\s+(-?\d+)", info).group(1))
    x, y = number("Absolute upper-left X"), number("Absolute upper-left Y")
    if top == 0:
        raise Failure(f"the window manager reports no title bar around window {window_id}")
    return (x - left, y - top, number("Width") + left + right, number("Height") + top + bottom)


def settled_outer_rectangle(session, caption):
    """The outer rectangle of the program's window with this caption once it
    has stopped changing (the program fits the window to its frame after the
    window manager has framed it)."""
    def read():
        window_id = client_windows(session.process.pid).get(caption)
        return outer_rectangle(window_id) if window_id else None

    reads = []

    def settled():
        reads.append(read())
        last = reads[-SETTLE_READS:]
        if len(last) == SETTLE_READS and last[0] is not None and last.count(last[0]) == SETTLE_READS:
            return last[0]
        time.sleep(SETTLE_INTERVAL)
        return None
    return session.wait_until(settled, f"a settled frame around “{caption}”")


def centre_twice(rectangle):
    """Twice the centre, so that odd sizes stay whole numbers."""
    x, y, width, height = rectangle
    return (2 * x + width, 2 * y + height)


def misfits(caption, rectangle, size, place, main_rectangle):
    """What differs from the design, as a list of texts."""
    found = []
    if rectangle[2:] != size:
        found.append(f"“{caption}” measures {rectangle[2:]} with its frame, designed {size}")
    if isinstance(place, tuple):
        if rectangle[:2] != place:
            found.append(f"“{caption}” stands at {rectangle[:2]}, designed {place}")
        return found
    around = screen_rectangle() if place == "screen" else main_rectangle
    (cx, cy), (ax, ay) = centre_twice(rectangle), centre_twice(around)
    # Half a pixel of rounding either way.
    if abs(cx - ax) > 1 or abs(cy - ay) > 1:
        found.append(f"“{caption}” at {rectangle} is not centred on the {place} {around}")
    return found


def log_in_as_administrator(session):
    with open(os.path.join(session.program_dir, "SysConfig.ini"), "a", encoding="utf-8") as config:
        config.write("[ui]\nextended_menus=1\n")
    login = session.start_program()
    session.type_into(session.field(login, "密  码:", role="password text"), e2e.ADMIN_PASSWORD)
    session.press(login, "O确定")
    return session.window(MAIN_CAPTION)


def frames(session):
    main = log_in_as_administrator(session)
    main_rectangle = settled_outer_rectangle(session, MAIN_CAPTION)
    problems = misfits(MAIN_CAPTION, main_rectangle, (634, 378), "screen", None)
    measured = {MAIN_CAPTION: main_rectangle}

    session.choose_menu(main, "基本设置", "用户管理")
    accounts = session.window("用户管理")
    for button, caption, size in ACCOUNT_DIALOGS:
        session.press(accounts, button)
        dialog = session.window(caption)
        measured[caption] = settled_outer_rectangle(session, caption)
        problems += misfits(caption, measured[caption], size, "screen", main_rectangle)
        session.press(dialog, "关闭")
        session.window_gone(caption)
    session.press(accounts, "C关闭")
    session.window_gone("用户管理")

    for path, caption, size, place, closer in SCREENS:
        session.choose_menu(main, *path)
        window = session.window(caption)
        rectangle = settled_outer_rectangle(session, caption)
        measured[path[-1]] = rectangle
        problems += misfits(caption, rectangle, size, place, main_rectangle)
        session.press(window, closer)
        session.window_gone(caption)

    for name, (x, y, width, height) in measured.items():
        print(f"{name}: {width} × {height} at {x}, {y}")
    if problems:
        raise Failure("windows not as designed:\n  " + "\n  ".join(problems))


if __name__ == "__main__":
    raise SystemExit(e2e.run(frames))
