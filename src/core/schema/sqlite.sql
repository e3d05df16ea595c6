-- Quorix database: eleven tables and the view viw事物 (SQLite).
--
-- Kept in step with postgresql.sql and mssql.sql: same tables, same columns.
-- Statements are separated by lines reading GO.
--
-- Choices made here:
--   * 工作流设置, 事物 and ygzlb have an identity key "id" that the program
--     never shows; rows read from them (and from viw事物) are written back by
--     it. AUTOINCREMENT keeps a deleted row's key from being handed out again,
--     so a stale copy on another workstation can never hit a newer row.
--   * jbcsb.id is an INTEGER PRIMARY KEY: an insert without id gets
--     max(id) + 1, an explicit id is kept, and an empty table has max(id) NULL.
--   * Text columns compare with COLLATE NOCASE (table and column names are
--     case-insensitive in SQLite anyway). Password columns keep the binary
--     collation: they compare exactly.
--   * ygzlb.yxbz defaults to 1, so employees added with only number, name,
--     position and password count as valid.
--   * Dates (Qsrq, Rzsj) and the time stamp jbcsb.czsj are kept as text.
--   * viw事物 is an outer join: a request whose workflow definition is gone is
--     still listed, with empty stages. It is only read.
--   * 审批记录 is the decision trail: one row per submission, change, delete
--     and decision of a request. 时间 is filled by the database, in UTC text
--     ("yyyy-mm-dd hh:mm:ss"); the program shows it in local time. Older
--     databases get the table and the three indexes from quorix-admin upgrade.
--   * 邮件队列 is the outbox of the e-mail notices: one row per mail, written
--     in the same transaction as the change that causes it and sent later.
--     状态 is 等待 (due at 下次时间), 发送中 (claimed by the sender 领取
--     until 下次时间), 已发送 or 失败; 次数 counts the tries, 错误 keeps the
--     last error. Times are UTC text like 审批记录.时间. The index 邮件队列_到期
--     finds the rows due. Older databases get both from quorix-admin upgrade.
--   * 审批记录.被代理人 is the employee a substitute decided for (empty when
--     the holder of the stage decided himself). It stands where quorix-admin
--     upgrade's ALTER TABLE puts it, so that an upgraded database and a new
--     one hold the same table.
--   * 代理设置 holds the substitutes: while 开始日期 <= today <= 结束日期
--     (whole days, "yyyy-mm-dd") and nobody ended it early (提前结束时间),
--     代理人 may decide the stages of Ygh's position. 设置人 and 设置时间 keep
--     who set it and when.
--   * 环节时限 holds an optional time limit in hours per workflow and stage;
--     催办记录 keeps each reminder (次序 1, 2, ...) and the escalation
--     (次序 0) sent for a request's stay at a stage, the stay known by the
--     time it began (到达时间, the request's latest trail time). Its unique
--     index lets only one workstation queue each of them.
--   * The indexes serve the pending list: requests by workflow and stage, a
--     request's latest trail row, an employee's name by number. Each holds
--     the columns the list reads, so the list needs no other row look-up.
--   * 事物_Ygh finds an employee's own requests, which the submission screen
--     lists. Older databases get it from quorix-admin upgrade.

CREATE TABLE yhklb (
    dlyh TEXT COLLATE NOCASE,
    pswd TEXT
)
GO
CREATE TABLE ygzlb (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    Ygh TEXT COLLATE NOCASE,
    Xm TEXT COLLATE NOCASE,
    Zw TEXT COLLATE NOCASE,
    pswd TEXT,
    Xb TEXT COLLATE NOCASE,
    Zzmm TEXT COLLATE NOCASE,
    Xl TEXT COLLATE NOCASE,
    Qsrq TEXT,
    Ssbm TEXT COLLATE NOCASE,
    Sfzh TEXT COLLATE NOCASE,
    Rzsj TEXT,
    Zc TEXT COLLATE NOCASE,
    Email TEXT COLLATE NOCASE,
    Sjhm TEXT COLLATE NOCASE,
    Gdlxdh TEXT COLLATE NOCASE,
    Jtzz TEXT COLLATE NOCASE,
    yxbz INTEGER DEFAULT 1
)
GO
CREATE TABLE jbcsb (
    id INTEGER PRIMARY KEY,
    mc TEXT COLLATE NOCASE,
    lx INTEGER,
    czy TEXT COLLATE NOCASE,
    czsj TEXT,
    rela TEXT COLLATE NOCASE
)
GO
CREATE TABLE 工作流设置 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    名称 TEXT COLLATE NOCASE,
    t1 TEXT COLLATE NOCASE,
    t2 TEXT COLLATE NOCASE,
    t3 TEXT COLLATE NOCASE,
    t4 TEXT COLLATE NOCASE,
    t5 TEXT COLLATE NOCASE
)
GO
CREATE TABLE 事物 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    工作流 TEXT COLLATE NOCASE,
    Ygh TEXT COLLATE NOCASE,
    状态 TEXT COLLATE NOCASE,
    环节 INTEGER,
    zt1 TEXT COLLATE NOCASE,
    zt2 TEXT COLLATE NOCASE,
    zt3 TEXT COLLATE NOCASE,
    zt4 TEXT COLLATE NOCASE,
    zt5 TEXT COLLATE NOCASE
)
GO
CREATE TABLE Ygxjjgb (
    yf TEXT COLLATE NOCASE,
    ygh TEXT COLLATE NOCASE,
    Xszmid TEXT COLLATE NOCASE,
    jbgz NUMERIC(12,2),
    gwbt NUMERIC(12,2),
    zfbt NUMERIC(12,2),
    glbt NUMERIC(12,2),
    kcgz NUMERIC(12,2),
    sm NUMERIC(12,2),
    tax NUMERIC(12,2),
    sjsm NUMERIC(12,2)
)
GO
CREATE VIEW viw事物 AS
SELECT 事物.id AS id,
       事物.工作流 AS 工作流,
       事物.Ygh AS Ygh,
       事物.状态 AS 状态,
       事物.环节 AS 环节,
       工作流设置.t1 AS t1,
       工作流设置.t2 AS t2,
       工作流设置.t3 AS t3,
       工作流设置.t4 AS t4,
       工作流设置.t5 AS t5,
       事物.zt1 AS zt1,
       事物.zt2 AS zt2,
       事物.zt3 AS zt3,
       事物.zt4 AS zt4,
       事物.zt5 AS zt5
FROM 事物 LEFT JOIN 工作流设置 ON 事物.工作流 = 工作流设置.名称
GO
CREATE TABLE 审批记录 (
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
CREATE INDEX 审批记录_事物 ON 审批记录 (事物id, 时间)
GO
CREATE INDEX 事物_工作流_环节 ON 事物 (工作流, 环节, Ygh, id)
GO
CREATE INDEX ygzlb_Ygh ON ygzlb (Ygh, Xm)
GO
CREATE INDEX 事物_Ygh ON 事物 (Ygh)
GO
CREATE TABLE 邮件队列 (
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
CREATE INDEX 邮件队列_到期 ON 邮件队列 (状态, 下次时间)
GO
CREATE TABLE 代理设置 (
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
CREATE INDEX 代理设置_代理人 ON 代理设置 (代理人, 结束日期)
GO
CREATE INDEX 代理设置_Ygh ON 代理设置 (Ygh, 结束日期)
GO
CREATE TABLE 环节时限 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    工作流 TEXT COLLATE NOCASE NOT NULL,
    环节 INTEGER NOT NULL,
    时限 INTEGER NOT NULL
)
GO
CREATE UNIQUE INDEX 环节时限_环节 ON 环节时限 (工作流, 环节)
GO
CREATE TABLE 催办记录 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    事物id INTEGER NOT NULL,
    环节 INTEGER NOT NULL,
    到达时间 TEXT NOT NULL,
    次序 INTEGER NOT NULL,
    时间 TEXT NOT NULL DEFAULT (datetime('now'))
)
GO
CREATE UNIQUE INDEX 催办记录_一次 ON 催办记录 (事物id, 环节, 到达时间, 次序)
GO
CREATE TABLE 网页会话 (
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
CREATE INDEX 网页会话_最近 ON 网页会话 (最近时间)
GO
CREATE TABLE 登录失败 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    账号 TEXT NOT NULL,
    地址 TEXT NOT NULL,
    时间 INTEGER NOT NULL
)
GO
CREATE INDEX 登录失败_账号 ON 登录失败 (账号, 时间)
GO
CREATE INDEX 登录失败_地址 ON 登录失败 (地址, 时间)
GO

-- The hash chains of the trails. Each row of 审批记录 and 设置记录 carries
-- its place in its chain (序号) and a hash (哈希, hex) over its fields, its
-- time and the hash of the row before in its lane (道, null for lane 0);
-- 审计链 holds the last 序号 and 哈希 of each lane of each chain (链 the
-- trail, "审批记录/3" its lane 3). SQLite writes lane 0 alone, its
-- transactions holding the write lock from their start. 设置记录 is the
-- settings trail: who changed a workflow definition, a position, an
-- administrator account or an employee's position or validity, with the
-- values before and after.
CREATE TABLE 设置记录 (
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
CREATE INDEX 设置记录_时间 ON 设置记录 (时间)
GO
CREATE TABLE 审计链 (
    链 TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    序号 INTEGER NOT NULL DEFAULT 0,
    哈希 TEXT
)
GO
INSERT INTO 审计链 (链, 序号) VALUES ('审批记录', 0)
GO
INSERT INTO 审计链 (链, 序号) VALUES ('设置记录', 0)
GO
INSERT INTO 审计链 (链, 序号) SELECT t.链 || '/' || n.i, 0
FROM (SELECT '审批记录' AS 链 UNION ALL SELECT '设置记录') AS t,
    (SELECT column1 AS i FROM (VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10), (11), (12), (13), (14), (15))) AS n
