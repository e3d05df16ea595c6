-- Quorix database: eleven tables and the view viw事物 (Microsoft SQL Server).
--
-- Kept in step with sqlite.sql and postgresql.sql: same tables, same columns.
-- Statements are separated by lines reading GO, as in any T-SQL script.
--
-- The script creates its objects in the current database. That database
-- (quorix_Data) must use a case-insensitive Chinese collation so that table
-- and column names resolve in any case:
--     CREATE DATABASE quorix_Data COLLATE Chinese_PRC_CI_AS
-- (quorix-admin init creates it so when it is missing).
--
-- Choices made here:
--   * Every text column is NVARCHAR with the collation Chinese_PRC_CI_AS, so
--     Chinese text survives whatever character set the client sends and text
--     equality ignores case. Password columns use Chinese_PRC_BIN2: they
--     compare exactly (the program compares passwords in its own code anyway,
--     because "=" ignores trailing blanks here).
--   * 工作流设置, 事物 and ygzlb have an identity key "id" that the program
--     never shows; rows read from them (and from viw事物) are written back by it.
--   * jbcsb.id is a plain integer key. An insert that leaves it out gets
--     max(id) + 1 from an INSTEAD OF trigger (taken under a lock, so two
--     workstations cannot draw the same number); an explicit id is kept.
--   * ygzlb.yxbz defaults to 1, so employees added with only number, name,
--     position and password count as valid.
--   * DATETIME2 and DATE read 'yyyy-mm-dd ...' the same under every language
--     and date format setting.
--   * viw事物 is an outer join: a request whose workflow definition is gone is
--     still listed, with empty stages. It is only read.
--   * 审批记录 is the decision trail: one row per submission, change, delete
--     and decision of a request. 时间 is the server's clock (SYSDATETIME()).
--     Older databases get the table and the three indexes from
--     quorix-admin upgrade.
--   * 审批记录.被代理人, 代理设置 (the substitutes), 环节时限 (time limits in
--     hours per workflow and stage) and 催办记录 (each reminder and
--     escalation queued, unique per stay at a stage) are as in sqlite.sql.
--   * 邮件队列 is the outbox of the e-mail notices: one row per mail, written
--     in the same transaction as the change that causes it and sent later.
--     状态 is 等待 (due at 下次时间), 发送中 (claimed by the sender 领取
--     until 下次时间), 已发送 or 失败; 次数 counts the tries, 错误 keeps the
--     last error. Times are the server's clock (SYSDATETIME()), as in
--     审批记录. The index 邮件队列_到期 finds the rows due. Older databases
--     get both from quorix-admin upgrade.
--   * The indexes serve the pending list: requests by workflow and stage, a
--     request's latest trail row, an employee's name by number. Each holds
--     the columns the list reads, so the list needs no other row look-up.
--   * 事物_Ygh finds an employee's own requests, which the submission screen
--     lists. Older databases get it from quorix-admin upgrade.

CREATE TABLE yhklb (
    dlyh NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    pswd NVARCHAR(255) COLLATE Chinese_PRC_BIN2 NULL
)
GO
CREATE TABLE ygzlb (
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Ygh NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    Xm NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    Zw NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    pswd NVARCHAR(255) COLLATE Chinese_PRC_BIN2 NULL,
    Xb NVARCHAR(10) COLLATE Chinese_PRC_CI_AS NULL,
    Zzmm NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    Xl NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    Qsrq DATE NULL,
    Ssbm NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    Sfzh NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    Rzsj DATE NULL,
    Zc NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    Email NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NULL,
    Sjhm NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    Gdlxdh NVARCHAR(30) COLLATE Chinese_PRC_CI_AS NULL,
    Jtzz NVARCHAR(200) COLLATE Chinese_PRC_CI_AS NULL,
    yxbz INT NULL DEFAULT 1
)
GO
CREATE TABLE jbcsb (
    id INT NOT NULL PRIMARY KEY,
    mc NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    lx INT NULL,
    czy NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NULL,
    czsj DATETIME2(0) NULL,
    rela NVARCHAR(10) COLLATE Chinese_PRC_CI_AS NULL
)
GO
CREATE TRIGGER jbcsb_fill_id ON jbcsb INSTEAD OF INSERT AS
BEGIN
    SET NOCOUNT ON;
    -- Numbers for the rows without an id start above every id already taken
    -- and every explicit id of this same insert.
    DECLARE @top INT;
    SELECT @top = MAX(id) FROM jbcsb WITH (UPDLOCK, HOLDLOCK);
    SELECT @top = CASE WHEN MAX(id) > ISNULL(@top, 0) THEN MAX(id) ELSE ISNULL(@top, 0) END
    FROM inserted;
    INSERT INTO jbcsb (id, mc, lx, czy, czsj, rela)
    SELECT id, mc, lx, czy, czsj, rela FROM inserted WHERE id IS NOT NULL
    UNION ALL
    SELECT @top + ROW_NUMBER() OVER (ORDER BY (SELECT NULL)), mc, lx, czy, czsj, rela
    FROM inserted WHERE id IS NULL;
END
GO
CREATE TABLE 工作流设置 (
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    名称 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NULL,
    t1 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    t2 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    t3 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    t4 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    t5 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL
)
GO
CREATE TABLE 事物 (
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    工作流 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NULL,
    Ygh NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    状态 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    环节 INT NULL,
    zt1 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL,
    zt2 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL,
    zt3 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL,
    zt4 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL,
    zt5 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL
)
GO
CREATE TABLE Ygxjjgb (
    yf NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    ygh NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    Xszmid NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    jbgz NUMERIC(12,2) NULL,
    gwbt NUMERIC(12,2) NULL,
    zfbt NUMERIC(12,2) NULL,
    glbt NUMERIC(12,2) NULL,
    kcgz NUMERIC(12,2) NULL,
    sm NUMERIC(12,2) NULL,
    tax NUMERIC(12,2) NULL,
    sjsm NUMERIC(12,2) NULL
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
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    事物id INT NULL,
    工作流 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NULL,
    Ygh NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    环节 INT NULL,
    动作 NVARCHAR(10) COLLATE Chinese_PRC_CI_AS NOT NULL,
    内容 NVARCHAR(200) COLLATE Chinese_PRC_CI_AS NULL,
    原因 NVARCHAR(500) COLLATE Chinese_PRC_CI_AS NULL,
    操作人 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    操作人类别 NVARCHAR(10) COLLATE Chinese_PRC_CI_AS NULL,
    时间 DATETIME2(0) NOT NULL DEFAULT SYSDATETIME(),
    被代理人 NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    序号 BIGINT NULL,
    哈希 NVARCHAR(64) NULL,
    道 INT NULL
)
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
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    事物id INT NULL,
    工作流 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NULL,
    Ygh NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    环节 INT NULL,
    收件人 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NULL,
    收件人工号 NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    主题 NVARCHAR(200) COLLATE Chinese_PRC_CI_AS NULL,
    正文 NVARCHAR(MAX) COLLATE Chinese_PRC_CI_AS NULL,
    状态 NVARCHAR(10) COLLATE Chinese_PRC_CI_AS NOT NULL DEFAULT N'等待',
    次数 INT NOT NULL DEFAULT 0,
    错误 NVARCHAR(1000) COLLATE Chinese_PRC_CI_AS NULL,
    创建时间 DATETIME2(0) NOT NULL DEFAULT SYSDATETIME(),
    下次时间 DATETIME2(0) NOT NULL DEFAULT SYSDATETIME(),
    发送时间 DATETIME2(0) NULL,
    领取 NVARCHAR(64) COLLATE Chinese_PRC_CI_AS NULL
)
GO
CREATE INDEX 邮件队列_到期 ON 邮件队列 (状态, 下次时间)
GO
CREATE TABLE 代理设置 (
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Ygh NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NOT NULL,
    代理人 NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NOT NULL,
    开始日期 DATE NOT NULL,
    结束日期 DATE NOT NULL,
    设置人 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    设置时间 DATETIME2(0) NOT NULL DEFAULT SYSDATETIME(),
    提前结束人 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    提前结束时间 DATETIME2(0) NULL
)
GO
CREATE INDEX 代理设置_代理人 ON 代理设置 (代理人, 结束日期)
GO
CREATE INDEX 代理设置_Ygh ON 代理设置 (Ygh, 结束日期)
GO
CREATE TABLE 环节时限 (
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    工作流 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NOT NULL,
    环节 INT NOT NULL,
    时限 INT NOT NULL
)
GO
CREATE UNIQUE INDEX 环节时限_环节 ON 环节时限 (工作流, 环节)
GO
CREATE TABLE 催办记录 (
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    事物id INT NOT NULL,
    环节 INT NOT NULL,
    到达时间 DATETIME2(0) NOT NULL,
    次序 INT NOT NULL,
    时间 DATETIME2(0) NOT NULL DEFAULT SYSDATETIME()
)
GO
CREATE UNIQUE INDEX 催办记录_一次 ON 催办记录 (事物id, 环节, 到达时间, 次序)
GO
CREATE TABLE 网页会话 (
    令牌 VARCHAR(64) COLLATE Latin1_General_BIN2 NOT NULL PRIMARY KEY,
    防伪 VARCHAR(64) COLLATE Latin1_General_BIN2 NOT NULL,
    类别 NVARCHAR(10) COLLATE Chinese_PRC_CI_AS NOT NULL,
    登录名 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NOT NULL,
    工号 NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL,
    职务 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    创建时间 BIGINT NOT NULL,
    最近时间 BIGINT NOT NULL
)
GO
CREATE TABLE 登录失败 (
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    账号 NVARCHAR(120) COLLATE Chinese_PRC_CI_AS NOT NULL,
    地址 VARCHAR(64) NOT NULL,
    时间 BIGINT NOT NULL
)
GO
CREATE INDEX 网页会话_最近 ON 网页会话 (最近时间)
GO
CREATE INDEX 登录失败_账号 ON 登录失败 (账号, 时间)
GO
CREATE INDEX 登录失败_地址 ON 登录失败 (地址, 时间)
GO

-- The hash chains of the trails. Each row of 审批记录 and 设置记录 carries
-- its place in its chain (序号) and a hash (哈希, hex) over its fields, its
-- time and the hash of the row before in its lane (道, null for lane 0);
-- 审计链 holds the last 序号 and 哈希 of each lane of each chain (链 the
-- trail, N'审批记录/3' its lane 3). SQL Server writes lane 0 alone, its
-- writers locking its head first (updlock, held to the transaction's end).
-- 设置记录 is the
-- settings trail: who changed a workflow definition, a position, an
-- administrator account or an employee's position or validity, with the
-- values before and after.
CREATE TABLE 设置记录 (
    id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    对象 NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NOT NULL,
    键 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NULL,
    动作 NVARCHAR(10) COLLATE Chinese_PRC_CI_AS NOT NULL,
    修改前 NVARCHAR(MAX) COLLATE Chinese_PRC_CI_AS NULL,
    修改后 NVARCHAR(MAX) COLLATE Chinese_PRC_CI_AS NULL,
    操作人 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL,
    操作人类别 NVARCHAR(10) COLLATE Chinese_PRC_CI_AS NULL,
    时间 DATETIME2(0) NOT NULL DEFAULT SYSDATETIME(),
    序号 BIGINT NULL,
    哈希 NVARCHAR(64) NULL,
    道 INT NULL
)
GO
CREATE INDEX 设置记录_时间 ON 设置记录 (时间)
GO
CREATE TABLE 审计链 (
    链 NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NOT NULL PRIMARY KEY,
    序号 BIGINT NOT NULL DEFAULT 0,
    哈希 NVARCHAR(64) NULL
)
GO
INSERT INTO 审计链 (链, 序号) VALUES (N'审批记录', 0)
GO
INSERT INTO 审计链 (链, 序号) VALUES (N'设置记录', 0)
GO
INSERT INTO 审计链 (链, 序号) SELECT t.链 + N'/' + n.i, 0
FROM (VALUES (N'审批记录'), (N'设置记录')) AS t (链)
    CROSS JOIN (VALUES (N'1'), (N'2'), (N'3'), (N'4'), (N'5'), (N'6'), (N'7'), (N'8'), (N'9'), (N'10'), (N'11'), (N'12'), (N'13'), (N'14'), (N'15')) AS n (i)
GO
