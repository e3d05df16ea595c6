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
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'事物_工作流_环节' AND object_id = OBJECT_ID(N'事物'))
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

-- Step 4: the index of an employee's own requests, as mssql.sql creates it.
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'事物_Ygh' AND object_id = OBJECT_ID(N'事物'))
    CREATE INDEX 事物_Ygh ON 事物 (Ygh)
GO
