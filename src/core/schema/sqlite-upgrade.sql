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
)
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
