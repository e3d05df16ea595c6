#!/usr/bin/python3
"""Starts an installed program by a command (a desktop entry's Exec) on a
virtual screen and checks its first window: with --expect notice the first
connection's failure notice (no SysConfig.ini, no server), with --expect login
the login dialog. Used by scripts/check-package.sh.
"""

import argparse
import sys

sys.dont_write_bytecode = True  # a run leaves the source tree as it was

import quorix_e2e as e2e  # noqa: E402

options = argparse.ArgumentParser()
options.add_argument("--expect", choices=["notice", "login"], required=True)
expected = options.parse_known_args()[0].expect


def first_window(session):
    session.launch()
    if expected == "notice":
        session.answer(e2e.APPLICATION_NAME, "数据库连接失败，请重新安装数据库后再进入本系统！")
        e2e.check_equal(session.wait_for_exit(), 1, "the exit status after the connection notice")
    else:
        login = session.window("系统登录")
        session.find(login, "the user name box", name="用户名:", roleName="text")
        session.press(login, "C放弃")
        e2e.check_equal(session.wait_for_exit(), 0, "the exit status after 放弃")
    print(f"the command started and showed the expected {expected}")


if __name__ == "__main__":
    raise SystemExit(e2e.run(first_window))
