-- Quorix database: what quorix-admin upgrade changes on an existing database
-- (Microsoft SQL Server), so that a database made by an older program, or by
-- an older version of this one, holds what mssql.sql creates today.
--
-- Kept in step with sqlite-upgrade.sql and postgresql-upgrade.sql. One step
-- per batch, separated by lines reading GO, as in any T-SQL script; a
-- database administrator may run it with sqlcmd in quorix_Data. Every step
-- checks first and changes only what is not yet as it should be, so running
-- the script again changes nothing. New steps go at the end.

-- Step 1: yhklb.pswd and ygzlb.pswd hold password hashes (about 100
-- characters); a narrower column of an older database is widened to 255.
-- CharMaxLen counts characters, and is -1 for NVARCHAR(MAX).
IF COLUMNPROPERTY(OBJECT_ID(N'yhklb'), N'pswd', 'CharMaxLen') BETWEEN 1 AND 254
    ALTER TABLE yhklb ALTER COLUMN pswd NVARCHAR(255) COLLATE Chinese_PRC_BIN2 NULL
GO
IF COLUMNPROPERTY(OBJECT_ID(N'ygzlb'), N'pswd', 'CharMaxLen') BETWEEN 1 AND 254
    ALTER TABLE ygzlb ALTER COLUMN pswd NVARCHAR(255) COLLATE Chinese_PRC_BIN2 NULL
GO

-- Step 2: the decision trail 审批记录 and the indexes of the pending list,
-- as mssql.sql creates them.
IF OBJECT_ID(N'审批记录', N'U') IS NULL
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
        时间 DATETIME2(0) NOT NULL DEFAULT SYSDATETIME()
    )
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'审批记录_事物' AND object_id = OBJECT_ID(N'审批记录'))
    CREATE INDEX 审批记录_事物 ON 审批记录 (事物id, 时间)
GO
-- (An index cannot hold a text or ntext column: where 工作流 or Ygh is one,
-- this index is left to Step 5, which converts the column first.)
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'事物_工作流_环节' AND object_id = OBJECT_ID(N'事物'))
   AND NOT EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name IN (N'工作流', N'Ygh')
                   AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
    CREATE INDEX 事物_工作流_环节 ON 事物 (工作流, 环节, Ygh, id)
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ygzlb_Ygh' AND object_id = OBJECT_ID(N'ygzlb'))
    CREATE INDEX ygzlb_Ygh ON ygzlb (Ygh, Xm)
GO

-- Step 3: the outbox 邮件队列 of the e-mail notices and its index of the
-- rows due, as mssql.sql creates them.
IF OBJECT_ID(N'邮件队列', N'U') IS NULL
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
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'邮件队列_到期' AND object_id = OBJECT_ID(N'邮件队列'))
    CREATE INDEX 邮件队列_到期 ON 邮件队列 (状态, 下次时间)
GO

-- Step 4: the index of an employee's own requests, as mssql.sql creates it
-- (by Step 5 where Ygh is still a text or ntext column).
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'事物_Ygh' AND object_id = OBJECT_ID(N'事物'))
   AND NOT EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name = N'Ygh'
                   AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
    CREATE INDEX 事物_Ygh ON 事物 (Ygh)
GO

-- Step 5: an older database may keep the texts of 事物 in text or ntext
-- columns, which "=" cannot compare (every decision compares the request's
-- columns with what it read) and an index cannot hold. Each such column
-- becomes the NVARCHAR column of mssql.sql; a stored text longer than that
-- stops the upgrade, which then changes nothing. viw事物 is told of the new
-- types, and the indexes of Steps 2 and 4 left out for such columns follow.
DECLARE @converted BIT = 0;
IF EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name = N'工作流'
           AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
BEGIN
    ALTER TABLE 事物 ALTER COLUMN 工作流 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NULL;
    SET @converted = 1;
END
IF EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name = N'Ygh'
           AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
BEGIN
    ALTER TABLE 事物 ALTER COLUMN Ygh NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL;
    SET @converted = 1;
END
IF EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name = N'状态'
           AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
BEGIN
    ALTER TABLE 事物 ALTER COLUMN 状态 NVARCHAR(50) COLLATE Chinese_PRC_CI_AS NULL;
    SET @converted = 1;
END
IF EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name = N'zt1'
           AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
BEGIN
    ALTER TABLE 事物 ALTER COLUMN zt1 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL;
    SET @converted = 1;
END
IF EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name = N'zt2'
           AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
BEGIN
    ALTER TABLE 事物 ALTER COLUMN zt2 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL;
    SET @converted = 1;
END
IF EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name = N'zt3'
           AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
BEGIN
    ALTER TABLE 事物 ALTER COLUMN zt3 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL;
    SET @converted = 1;
END
IF EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name = N'zt4'
           AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
BEGIN
    ALTER TABLE 事物 ALTER COLUMN zt4 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL;
    SET @converted = 1;
END
IF EXISTS (SELECT 1 FROM sys.columns WHERE object_id = OBJECT_ID(N'事物') AND name = N'zt5'
           AND TYPE_NAME(system_type_id) IN (N'text', N'ntext'))
BEGIN
    ALTER TABLE 事物 ALTER COLUMN zt5 NVARCHAR(60) COLLATE Chinese_PRC_CI_AS NULL;
    SET @converted = 1;
END
IF @converted = 1 AND OBJECT_ID(N'viw事物', N'V') IS NOT NULL
    EXEC sp_refreshview N'viw事物';
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'事物_工作流_环节' AND object_id = OBJECT_ID(N'事物'))
    CREATE INDEX 事物_工作流_环节 ON 事物 (工作流, 环节, Ygh, id)
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'事物_Ygh' AND object_id = OBJECT_ID(N'事物'))
    CREATE INDEX 事物_Ygh ON 事物 (Ygh)
GO

-- Step 8: the substitutes 代理设置, the stage time limits 环节时限, the
-- record of reminders 催办记录 and their indexes, as mssql.sql creates
-- them, with the column 审批记录.被代理人.

IF COL_LENGTH(N'审批记录', N'被代理人') IS NULL
    ALTER TABLE 审批记录 ADD 被代理人 NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NULL
GO
IF OBJECT_ID(N'代理设置', N'U') IS NULL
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
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'代理设置_代理人' AND object_id = OBJECT_ID(N'代理设置'))
    CREATE INDEX 代理设置_代理人 ON 代理设置 (代理人, 结束日期)
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'代理设置_Ygh' AND object_id = OBJECT_ID(N'代理设置'))
    CREATE INDEX 代理设置_Ygh ON 代理设置 (Ygh, 结束日期)
GO
IF OBJECT_ID(N'环节时限', N'U') IS NULL
    CREATE TABLE 环节时限 (
        id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
        工作流 NVARCHAR(100) COLLATE Chinese_PRC_CI_AS NOT NULL,
        环节 INT NOT NULL,
        时限 INT NOT NULL
    )
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'环节时限_环节' AND object_id = OBJECT_ID(N'环节时限'))
    CREATE UNIQUE INDEX 环节时限_环节 ON 环节时限 (工作流, 环节)
GO
IF OBJECT_ID(N'催办记录', N'U') IS NULL
    CREATE TABLE 催办记录 (
        id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
        事物id INT NOT NULL,
        环节 INT NOT NULL,
        到达时间 DATETIME2(0) NOT NULL,
        次序 INT NOT NULL,
        时间 DATETIME2(0) NOT NULL DEFAULT SYSDATETIME()
    )
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'催办记录_一次' AND object_id = OBJECT_ID(N'催办记录'))
    CREATE UNIQUE INDEX 催办记录_一次 ON 催办记录 (事物id, 环节, 到达时间, 次序)
GO

-- Step 7: the sessions of quorix-web (网页会话) and its record of failed
-- logins (登录失败), as mssql.sql creates them.
IF OBJECT_ID(N'网页会话', N'U') IS NULL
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
IF OBJECT_ID(N'登录失败', N'U') IS NULL
    CREATE TABLE 登录失败 (
        id INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
        账号 NVARCHAR(120) COLLATE Chinese_PRC_CI_AS NOT NULL,
        地址 VARCHAR(64) NOT NULL,
        时间 BIGINT NOT NULL
    )
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'网页会话_最近' AND object_id = OBJECT_ID(N'网页会话'))
    CREATE INDEX 网页会话_最近 ON 网页会话 (最近时间)
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'登录失败_账号' AND object_id = OBJECT_ID(N'登录失败'))
    CREATE INDEX 登录失败_账号 ON 登录失败 (账号, 时间)
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'登录失败_地址' AND object_id = OBJECT_ID(N'登录失败'))
    CREATE INDEX 登录失败_地址 ON 登录失败 (地址, 时间)
GO

-- Step 6: the hash chains of the trails and the settings trail 设置记录, as
-- mssql.sql creates them. Rows of 审批记录 written before form the start of
-- its chain once quorix-admin upgrade has hashed them (sqlcmd cannot).
IF COL_LENGTH(N'审批记录', N'序号') IS NULL
    ALTER TABLE 审批记录 ADD 序号 BIGINT NULL
GO
IF COL_LENGTH(N'审批记录', N'哈希') IS NULL
    ALTER TABLE 审批记录 ADD 哈希 NVARCHAR(64) NULL
GO
IF OBJECT_ID(N'设置记录', N'U') IS NULL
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
        哈希 NVARCHAR(64) NULL
    )
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'设置记录_时间' AND object_id = OBJECT_ID(N'设置记录'))
    CREATE INDEX 设置记录_时间 ON 设置记录 (时间)
GO
IF OBJECT_ID(N'审计链', N'U') IS NULL
    CREATE TABLE 审计链 (
        链 NVARCHAR(20) COLLATE Chinese_PRC_CI_AS NOT NULL PRIMARY KEY,
        序号 BIGINT NOT NULL DEFAULT 0,
        哈希 NVARCHAR(64) NULL
    )
GO
IF NOT EXISTS (SELECT 1 FROM 审计链 WHERE 链 = N'审批记录')
    INSERT INTO 审计链 (链, 序号) VALUES (N'审批记录', 0)
GO
IF NOT EXISTS (SELECT 1 FROM 审计链 WHERE 链 = N'设置记录')
    INSERT INTO 审计链 (链, 序号) VALUES (N'设置记录', 0)
GO

-- Step 9: the lanes of the chains, as mssql.sql creates them: the lane of
-- each row (道) and the heads of lanes 1 to 15 in 审计链.
IF COL_LENGTH(N'审批记录', N'道') IS NULL
    ALTER TABLE 审批记录 ADD 道 INT NULL
GO
IF COL_LENGTH(N'设置记录', N'道') IS NULL
    ALTER TABLE 设置记录 ADD 道 INT NULL
GO
INSERT INTO 审计链 (链, 序号) SELECT t.链 + N'/' + n.i, 0
FROM (VALUES (N'审批记录'), (N'设置记录')) AS t (链)
    CROSS JOIN (VALUES (N'1'), (N'2'), (N'3'), (N'4'), (N'5'), (N'6'), (N'7'), (N'8'), (N'9'), (N'10'), (N'11'), (N'12'), (N'13'), (N'14'), (N'15')) AS n (i)
WHERE NOT EXISTS (SELECT 1 FROM 审计链 h WHERE h.链 = t.链 + N'/' + n.i)
GO
