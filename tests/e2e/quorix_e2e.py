"""Runs the installed Quorix under a virtual X server and drives it through the
accessibility tree, the way a person works with the program.

A scenario is a function taking a `Session`. `run(scenario)` installs the
build tree (--build-dir) into a temporary prefix, puts a SysConfig.ini for
SQLite beside the installed program, creates the database with the installed
quorix-admin, starts Xvfb and a D-Bus session (which starts at-spi2-core on
demand) and runs the scenario inside that session. With --command it runs an
already installed program instead and sets nothing up. Everything lives in a
temporary directory that is removed afterwards, so a run leaves no file
behind.

Runs with Debian's /usr/bin/python3, which has python3-dogtail.
"""

import argparse
import os
import re
import shlex
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback

APPLICATION_NAME = "动态分布的工作流管理系统"
ADMIN_NAME = "admin"
ADMIN_PASSWORD = "Qx-admin-2024"

# Generous, since the machine may be busy building: a window that has not come
# after this long is not coming.
WINDOW_TIMEOUT = 30.0
POLL_INTERVAL = 0.25
INNER_MARKER = "QUORIX_E2E_INNER"
DEMO_LOGIN = "QUORIX_E2E_DEMO_LOGIN"
POPUP_SETTLE = 0.6  # longer than the toolkit's double-click interval
ATTEMPTS = 2  # typing is tried once more before a check fails
FRAME_MARGIN = 40  # at most this much title bar and border around a window


class Failure(AssertionError):
    """A check of what the program shows or stores failed."""


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, found {actual!r}")


# --------------------------------------------------------------------------
# Outside the D-Bus session: prefix, database, X server


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--build-dir", help="the configured and built tree to install and run")
    source.add_argument("--command", help="run this installed command instead (no database is set up)")
    parser.add_argument("--cmake", default="cmake", help="the cmake that installs the build tree")
    parser.add_argument("--screenshots", help="a directory to save pictures of the screens into")
    parser.add_argument("--window-manager", action="store_true",
                        help="run openbox, so that windows have their frames: title bars and borders")
    parser.add_argument("--failure-picture", help="where to save a picture of the screen when a check fails")
    parser.add_argument("--work-dir", help=argparse.SUPPRESS)
    # A scenario may take options of its own.
    return parser.parse_known_args(argv)[0]


def install(arguments, work_dir):
    prefix = os.path.join(work_dir, "prefix")
    subprocess.run([arguments.cmake, "--install", arguments.build_dir, "--prefix", prefix],
                   check=True, stdout=subprocess.DEVNULL)
    return prefix


def create_database(program_dir, demo):
    """A SysConfig.ini for SQLite beside the program and the database it
    names, with the administrator; with demo, the tool's demonstration data
    too. Returns what the demo printed (an employee's login)."""
    config = os.path.join(program_dir, "SysConfig.ini")
    with open(config, "w", encoding="utf-8") as file:
        file.write("[sql]\nengine=sqlite\nserver=quorix.db\n")
    admin_tool = os.path.join(program_dir, "quorix-admin")

    def admin(*arguments, stdin=None):
        return subprocess.run([admin_tool, "--config", config, *arguments], input=stdin, text=True,
                              check=True, capture_output=True).stdout

    admin("init")
    demo_login = admin("demo") if demo else ""
    admin("add-admin", ADMIN_NAME, stdin=ADMIN_PASSWORD + "\n")
    return demo_login


def start_x_server(work_dir):
    """Starts Xvfb on a free display; returns the process and the display name."""
    read_end, write_end = os.pipe()
    with open(os.path.join(work_dir, "xvfb.log"), "w") as log:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=log)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        raise Failure("Xvfb did not start; see its log")
    return server, ":" + number


def start_window_manager(environment, work_dir):
    with open(os.path.join(work_dir, "openbox.log"), "w") as log:
        manager = subprocess.Popen(["openbox"], env=environment, stdout=log, stderr=subprocess.STDOUT)
    time.sleep(1)  # it takes over the screen before the first window maps
    return manager


def run(scenario, demo=False):
    """Entry of a scenario script: sets everything up, runs the scenario in a
    D-Bus session on a virtual screen, cleans up; returns the exit status."""
    argv = sys.argv[1:]
    arguments = parse_arguments(argv)
    if os.environ.get(INNER_MARKER):
        return run_inside_session(scenario, arguments)

    work_dir = tempfile.mkdtemp(prefix="quorix-e2e-")
    server = window_manager = None
    try:
        environment = dict(os.environ, **{INNER_MARKER: "1"})
        if arguments.build_dir:
            program_dir = os.path.join(install(arguments, work_dir), "bin")
            environment[DEMO_LOGIN] = create_database(program_dir, demo)
        server, environment["DISPLAY"] = start_x_server(work_dir)
        if arguments.window_manager:
            window_manager = start_window_manager(environment, work_dir)
        # The unit tests' offscreen platform must not reach this run at all;
        # the program gets xcb from the harness.
        environment.pop("QT_QPA_PLATFORM", None)
        command = ["dbus-run-session", "--", sys.executable, os.path.abspath(sys.argv[0]), *argv,
                   "--work-dir", work_dir]
        status = subprocess.run(command, env=environment).returncode
        if status != 0:
            show_program_logs(work_dir)
        return status
    finally:
        for process in (window_manager, server):
            if process:
                process.kill()
                process.wait()
        shutil.rmtree(work_dir, ignore_errors=True)


def show_program_logs(work_dir):
    for name in sorted(os.listdir(work_dir)):
        if name.endswith(".log"):
            with open(os.path.join(work_dir, name), encoding="utf-8", errors="replace") as file:
                text = file.read().strip()
            if text:
                print(f"--- {name}\n{text}")


# --------------------------------------------------------------------------
# Inside the D-Bus session: the program and its accessibility tree


def run_inside_session(scenario, arguments):
    from dogtail.config import config
    # The session has no desktop settings service; Qt's bridge is switched on
    # for the program itself.
    config.checkForA11y = False
    config.logDebugToFile = False
    config.logDebugToStdOut = False
    config.actionDelay = 0.2
    config.defaultDelay = 0.2

    if arguments.build_dir:
        program = [os.path.join(arguments.work_dir, "prefix", "bin", "quorix")]
    else:
        program = shlex.split(arguments.command)
    session = Session(arguments.work_dir, program, arguments.screenshots)
    started = time.monotonic()
    try:
        scenario(session)
    except Exception:
        traceback.print_exc()
        print(session.describe_windows())
        if arguments.failure_picture:
            save_screen(arguments.failure_picture)
            print(f"the screen at the failure: {arguments.failure_picture}")
        return 1
    finally:
        session.end_program()
    print(f"passed in {time.monotonic() - started:.0f} s")
    return 0


def save_screen(path):
    subprocess.run(["import", "-window", "root", "-strip", path], check=False)


class Session:
    """The installed program, its database and its windows."""

    def __init__(self, work_dir, program, screenshot_dir):
        self.work_dir = work_dir
        self.program = program
        self.program_dir = os.path.dirname(shutil.which(program[0]) or program[0])
        self.demo_login = os.environ.get(DEMO_LOGIN, "")
        self.screenshot_dir = os.path.abspath(screenshot_dir) if screenshot_dir else None
        self.process = None
        self.runs = 0

    # The program --------------------------------------------------------

    def launch(self, program=None):
        """Starts the program (or another one of the build); its output goes
        to a log shown when a run fails."""
        self.end_program()
        self.runs += 1
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           XDG_RUNTIME_DIR=self.runtime_dir())
        with open(os.path.join(self.work_dir, f"quorix-run{self.runs}.log"), "w") as log:
            self.process = subprocess.Popen(program or self.program, env=environment, stdout=log,
                                            stderr=subprocess.STDOUT, cwd=self.work_dir)

    def start_program(self):
        """Starts the program and waits for its login dialog; returns the dialog."""
        self.launch()
        return self.window("系统登录")

    def runtime_dir(self):
        path = os.path.join(self.work_dir, "runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def wait_for_exit(self, timeout=WINDOW_TIMEOUT):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program was still running {timeout:.0f} s after it was asked to end")
        self.process = None
        return status

    def end_program(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process = None

    def application(self):
        """The running program's node; by process, so that a program that
        just ended cannot stand in for the one started after it."""
        from dogtail import tree
        for app in tree.root.applications():
            if app.name == APPLICATION_NAME and self.process and app.get_process_id() == self.process.pid:
                return app
        return None

    # Finding nodes ------------------------------------------------------

    def wait_until(self, find, description, timeout=WINDOW_TIMEOUT):
        """Calls find() until it returns a node; transient errors of the
        accessibility bus (a node that went away meanwhile) count as not yet."""
        deadline = time.monotonic() + timeout
        last_error = None
        while True:
            if self.process is not None and self.process.poll() is not None:
                raise Failure(f"the program ended (status {self.process.returncode}) "
                              f"while waiting for {description}")
            try:
                node = find()
                if node is not None:
                    return node
            except Exception as error:  # GLib errors of a vanished node
                last_error = error
            if time.monotonic() > deadline:
                detail = f" (last error: {last_error})" if last_error else ""
                raise Failure(f"{description} did not appear within {timeout:.0f} s{detail}")
            time.sleep(POLL_INTERVAL)

    def top_windows(self):
        app = self.application()
        if app is None:
            return []
        return [window for window in app.children if window.showing]

    def window(self, caption, timeout=WINDOW_TIMEOUT, roles=None):
        """The shown top-level window (frame, dialog or message box) with this
        caption; roles, when given, the kinds of window that count."""
        def find():
            for window in self.top_windows():
                if window.name == caption and (roles is None or window.roleName in roles):
                    return window
            return None
        return self.wait_until(find, f"the window “{caption}”", timeout)

    def window_gone(self, caption, timeout=WINDOW_TIMEOUT):
        deadline = time.monotonic() + timeout
        while any(window.name == caption for window in self.top_windows()):
            if time.monotonic() > deadline:
                raise Failure(f"the window “{caption}” was still open after {timeout:.0f} s")
            time.sleep(POLL_INTERVAL)

    def find(self, parent, description, timeout=WINDOW_TIMEOUT, **criteria):
        """A showing descendant of parent with the given name / roleName."""
        def matches(node):
            return node.showing and all(getattr(node, key) == value for key, value in criteria.items())
        return self.wait_until(lambda: parent.findChild(matches, retry=False, requireResult=False),
                               f"{description} in “{parent.name}”", timeout)

    def button(self, window, caption):
        return self.find(window, f"the button “{caption}”", name=caption, roleName="push button")

    def field(self, window, label, role=None):
        """The input a label names, found the way a screen reader finds it:
        through the label's buddy. role, when given, is the input's kind."""
        label_node = self.find(window, f"the label “{label}”", name=label, roleName="label")
        target = self.wait_until(lambda: label_node.labelee, f"the input of the label “{label}”",
                                 timeout=5)
        if role is not None and target.roleName != role:
            raise Failure(f"the label “{label}” names a {target.roleName}, expected a {role}")
        return target

    def control(self, window, name, role):
        """A control without a label, by its accessible name."""
        return self.find(window, f"the {role} “{name}”", name=name, roleName=role)

    def describe_windows(self):
        try:
            lines = ["windows of the program at the end:"]
            for window in self.top_windows():
                lines.append(f"  [{window.roleName}] {window.name}")
                for node in window.findChildren(lambda n: n.roleName in ("label", "push button")):
                    lines.append(f"      [{node.roleName}] {node.name}")
            return "\n".join(lines)
        except Exception as error:
            return f"(windows could not be listed: {error})"

    # Acting -------------------------------------------------------------

    def click(self, node):
        """A real mouse click in the middle of the node."""
        from dogtail import rawinput
        x, y = node.position
        width, height = node.size
        if width <= 0 or height <= 0:
            raise Failure(f"“{node.name}” ({node.roleName}) has no area on the screen to click")
        rawinput.click(x + width // 2, y + height // 2)

    def press(self, window, caption):
        button = self.button(window, caption)
        if not button.sensitive:
            raise Failure(f"the button “{caption}” in “{window.name}” is disabled")
        self.click(button)

    def type_into(self, node, text):
        """Types text into an input with the keyboard; text the keyboard of
        the virtual screen cannot type (Chinese) is pasted in as an input
        method would. A password box hides its text from the tree, so only an
        ordinary box is read back; a keystroke lost on a busy machine is
        made up for by typing once more."""
        from dogtail import rawinput
        for attempt in range(ATTEMPTS):
            self.click(node)
            if text.isascii():
                rawinput.keyCombo("<Control>a")
                if text:
                    rawinput.typeText(text)
                else:
                    rawinput.pressKey("BackSpace")
            else:
                node.text = text
            if node.roleName == "password text":
                return
            try:
                self.wait_until(lambda: node if node.text == text else None,
                                f"the text {text!r} in “{node.name}”", timeout=5)
                return
            except Failure:
                if attempt + 1 == ATTEMPTS:
                    raise Failure(f"“{node.name}” shows {node.text!r} after {text!r} was typed")

    def choose(self, combo, entry):
        """Opens a combo box by its arrow and clicks one of its entries."""
        from dogtail import rawinput
        x, y = combo.position
        width, height = combo.size
        rawinput.click(x + width - height // 2, y + height // 2)

        def shown_entry():
            for item in combo.findChildren(lambda n: n.roleName == "list item" and n.name == entry):
                if item.showing and item.size[0] > 0 and item.position[1] > 0:
                    return item
            return None
        item = self.wait_until(shown_entry, f"the entry “{entry}” in the opened box", timeout=10)
        # A freshly opened list ignores a release within the double-click
        # interval (so that the opening click cannot choose).
        time.sleep(POPUP_SETTLE)
        self.click(item)
        try:
            self.wait_until(lambda: combo if self.combo_text(combo) == entry else None,
                            f"the choice “{entry}” shown in the box", timeout=5)
        except Failure:
            raise Failure(f"the box “{combo.name}” shows {self.combo_text(combo)!r} after “{entry}” "
                          f"was clicked")

    def combo_text(self, combo):
        """What a combo box shows: its edit line, or (not editable) its name,
        which the toolkit gives the shown entry."""
        for child in combo.children:
            if child.roleName == "text":
                return child.text
        return combo.name

    def choose_menu(self, main, *path):
        """Clicks through the menu bar: choose_menu(main, "基本设置", "职务维护")."""
        node = self.find(main, "the menu bar", roleName="menu bar")
        for caption in path:
            item = self.find(node, f"the menu entry “{caption}”", name=caption)
            self.click(item)
            node = item

    def answer(self, caption, text, button="确定"):
        """Waits for the message box with this caption, checks its text and
        answers it with the given button."""
        box = self.window(caption, roles=("alert", "dialog"))

        def labels():
            return [node.name for node in box.findChildren(lambda n: n.roleName == "label") if node.name]
        try:
            self.wait_until(lambda: box if text in labels() else None, f"the text {text!r}", timeout=5)
        except Failure:
            raise Failure(f"the box “{caption}” says {labels()!r}, expected {text!r}")
        self.press(box, button)
        return box

    # Reading ------------------------------------------------------------

    def grid_rows(self, grid):
        """The grid's cells as a list of rows of texts, and its column titles."""
        table = grid.queryTable()
        titles = [table.getColumnDescription(column) for column in range(table.nColumns)]
        rows = []
        for row in range(table.nRows):
            rows.append([table.getAccessibleAt(row, column).name for column in range(table.nColumns)])
        return titles, rows

    def column_headers(self, grid):
        """The grid's column header nodes, as a screen reader holds them."""
        return [node for node in grid.children if node.roleName == "table column header"]

    def grid_cell(self, grid, row, column):
        """A cell of a grid, to click on."""
        return grid.queryTable().getAccessibleAt(row, column)

    def database(self):
        return sqlite3.connect(os.path.join(self.program_dir, "quorix.db"))

    # Pictures -----------------------------------------------------------

    def screenshot(self, window, name):
        """Saves a picture of the window (with its title bar when a window
        manager runs) when the run was asked for pictures."""
        if not self.screenshot_dir:
            return
        # A window that is still being laid out or resized is not pictured.
        geometry = None
        for _ in range(20):
            time.sleep(0.5)
            settled = (window.position, window.size)
            if settled == geometry:
                break
            geometry = settled
        (x, y), (width, height) = geometry
        x, y, width, height = frame_around(x, y, width, height)
        os.makedirs(self.screenshot_dir, exist_ok=True)
        path = os.path.join(self.screenshot_dir, name + ".png")
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                        "-strip", path], check=True)


def frame_around(x, y, width, height):
    """The top-level X window just around the given area: the window
    manager's frame (borders and title bar) around a window, or without a
    window manager the window itself."""
    listing = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                             check=True).stdout
    frames = []
    for line in listing.splitlines():
        match = re.search(r"(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$", line)
        if match:
            frame_width, frame_height, frame_x, frame_y = map(int, match.groups())
            if (0 <= x - frame_x <= FRAME_MARGIN and 0 <= y - frame_y <= FRAME_MARGIN
                    and 0 <= frame_x + frame_width - (x + width) <= FRAME_MARGIN
                    and 0 <= frame_y + frame_height - (y + height) <= FRAME_MARGIN):
                frames.append((frame_width * frame_height, (frame_x, frame_y, frame_width, frame_height)))
    return min(frames)[1] if frames else (x, y, width, height)
