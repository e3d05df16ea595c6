-- Quorix database: what quorix-admin upgrade changes on an existing database
-- (SQLite), so that a database made by an older program, or by an older
-- version of this one, holds what sqlite.sql creates today.
--
-- Kept in step with postgresql-upgrade.sql and mssql-upgrade.sql. One step
-- per statement, separated by lines reading GO, run in order in one
-- transaction. Every step checks first and changes only what is not yet as it
-- should be, so running the script again changes nothing. New steps go at the
-- end.

-- Step 1 (the password columns wide enough for a hash) has no statement
-- here: SQLite keeps a text of any length, whatever size a column declares.

-- Step 2: the decision trail 审批记录 and the indexes of the pending list,
-- as sqlite.sql creates them.
CREATE TABLE IF NOT EXISTS 审批记录 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    事物id INTEGER,
    工作流 TEXT COLLATE NOCASE,
    Ygh TEXT COLLATE NOCASE,
    环节 INTEGER,
    动作 TEXT COLLATE NOCASE NOT NULL,
    内容 TEXT COLLATE NOCASE,
    原因 TEXT COLLATE NOCASE,
    操作人 TEXT COLLATE NOCASE,
    操作人类别 TEXT COLLATE NOCASE,
    时间 TEXT NOT NULL DEFAULT (datetime('now'))
, 被代理人 TEXT COLLATE NOCASE, 序号 INTEGER, 哈希 TEXT, 道 INTEGER)
GO
CREATE INDEX IF NOT EXISTS 审批记录_事物 ON 审批记录 (事物id, 时间)
GO
CREATE INDEX IF NOT EXISTS 事物_工作流_环节 ON 事物 (工作流, 环节, Ygh, id)
GO
CREATE INDEX IF NOT EXISTS ygzlb_Ygh ON ygzlb (Ygh, Xm)
GO

-- Step 3: the outbox 邮件队列 of the e-mail notices and its index of the
-- rows due, as sqlite.sql creates them.
CREATE TABLE IF NOT EXISTS 邮件队列 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    事物id INTEGER,
    工作流 TEXT COLLATE NOCASE,
    Ygh TEXT COLLATE NOCASE,
    环节 INTEGER,
    收件人 TEXT COLLATE NOCASE,
    收件人工号 TEXT COLLATE NOCASE,
    主题 TEXT COLLATE NOCASE,
    正文 TEXT COLLATE NOCASE,
    状态 TEXT COLLATE NOCASE NOT NULL DEFAULT '等待',
    次数 INTEGER NOT NULL DEFAULT 0,
    错误 TEXT COLLATE NOCASE,
    创建时间 TEXT NOT NULL DEFAULT (datetime('now')),
    下次时间 TEXT NOT NULL DEFAULT (datetime('now')),
    发送时间 TEXT,
    领取 TEXT COLLATE NOCASE
)
GO
CREATE INDEX IF NOT EXISTS 邮件队列_到期 ON 邮件队列 (状态, 下次时间)
GO

-- Step 4: the index of an employee's own requests, as sqlite.sql creates it.
CREATE INDEX IF NOT EXISTS 事物_Ygh ON 事物 (Ygh)
GO

-- Step 5 (the texts of 事物 out of SQL Server's text and ntext columns, which
-- "=" cannot compare) has no statement here: SQLite compares and indexes a
-- text column whatever type it declares.

-- Step 8: the substitutes 代理设置, the stage time limits 环节时限, the
-- record of reminders 催办记录 and their indexes, as sqlite.sql creates
-- them. SQLite cannot add a column only where it is missing: the column
-- 审批记录.被代理人 is added by quorix-admin upgrade itself, after these
-- statements, when the table lacks it. A script printed for the sqlite3
-- client leaves it out; the program then records no substitute's principal.

CREATE TABLE IF NOT EXISTS 代理设置 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    Ygh TEXT COLLATE NOCASE NOT NULL,
    代理人 TEXT COLLATE NOCASE NOT NULL,
    开始日期 TEXT NOT NULL,
    结束日期 TEXT NOT NULL,
    设置人 TEXT COLLATE NOCASE,
    设置时间 TEXT NOT NULL DEFAULT (datetime('now')),
    提前结束人 TEXT COLLATE NOCASE,
    提前结束时间 TEXT
)
GO
CREATE INDEX IF NOT EXISTS 代理设置_代理人 ON 代理设置 (代理人, 结束日期)
GO
CREATE INDEX IF NOT EXISTS 代理设置_Ygh ON 代理设置 (Ygh, 结束日期)
GO
CREATE TABLE IF NOT EXISTS 环节时限 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    工作流 TEXT COLLATE NOCASE NOT NULL,
    环节 INTEGER NOT NULL,
    时限 INTEGER NOT NULL
)
GO
CREATE UNIQUE INDEX IF NOT EXISTS 环节时限_环节 ON 环节时限 (工作流, 环节)
GO
CREATE TABLE IF NOT EXISTS 催办记录 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    事物id INTEGER NOT NULL,
    环节 INTEGER NOT NULL,
    到达时间 TEXT NOT NULL,
    次序 INTEGER NOT NULL,
    时间 TEXT NOT NULL DEFAULT (datetime('now'))
)
GO
CREATE UNIQUE INDEX IF NOT EXISTS 催办记录_一次 ON 催办记录 (事物id, 环节, 到达时间, 次序)
GO

-- Step 7: the sessions of quorix-web (网页会话) and its record of failed
-- logins (登录失败), as sqlite.sql creates them.
CREATE TABLE IF NOT EXISTS 网页会话 (
    令牌 TEXT PRIMARY KEY,
    防伪 TEXT NOT NULL,
    类别 TEXT NOT NULL,
    登录名 TEXT NOT NULL,
    工号 TEXT,
    职务 TEXT,
    创建时间 INTEGER NOT NULL,
    最近时间 INTEGER NOT NULL
)
GO
CREATE INDEX IF NOT EXISTS 网页会话_最近 ON 网页会话 (最近时间)
GO
CREATE TABLE IF NOT EXISTS 登录失败 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    账号 TEXT NOT NULL,
    地址 TEXT NOT NULL,
    时间 INTEGER NOT NULL
)
GO
CREATE INDEX IF NOT EXISTS 登录失败_账号 ON 登录失败 (账号, 时间)
GO
CREATE INDEX IF NOT EXISTS 登录失败_地址 ON 登录失败 (地址, 时间)
GO

-- Step 6: the settings trail 设置记录, as sqlite.sql creates it. The chain
-- of the decision trail (the columns 序号 and 哈希 of 审批记录 and the table
-- of the chains' heads 审计链) is added by quorix-admin upgrade itself, as
-- SQLite cannot add a column only where it is missing; until then both
-- trails are written without their chains.
CREATE TABLE IF NOT EXISTS 设置记录 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    对象 TEXT COLLATE NOCASE NOT NULL,
    键 TEXT COLLATE NOCASE,
    动作 TEXT COLLATE NOCASE NOT NULL,
    修改前 TEXT COLLATE NOCASE,
    修改后 TEXT COLLATE NOCASE,
    操作人 TEXT COLLATE NOCASE,
    操作人类别 TEXT COLLATE NOCASE,
    时间 TEXT NOT NULL DEFAULT (datetime('now')),
    序号 INTEGER,
    哈希 TEXT
, 道 INTEGER)
GO
CREATE INDEX IF NOT EXISTS 设置记录_时间 ON 设置记录 (时间)
GO
