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
