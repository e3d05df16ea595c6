-- Quorix database: what quorix-admin upgrade changes on an existing database
-- (PostgreSQL), so that a database made by an older program, or by an older
-- version of this one, holds what postgresql.sql creates today.
--
-- Kept in step with sqlite-upgrade.sql and mssql-upgrade.sql. One step per
-- statement, separated by lines reading GO, run in order in one transaction.
-- Every step checks first and changes only what is not yet as it should be,
-- so running the script again changes nothing. New steps go at the end.

-- Step 1: yhklb.pswd and ygzlb.pswd hold password hashes (about 100
-- characters); a narrower column of an older database is widened to 255.
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM information_schema.columns
               WHERE table_schema = current_schema() AND table_name = 'yhklb'
                 AND column_name = 'pswd' AND character_maximum_length < 255) THEN
        ALTER TABLE yhklb ALTER COLUMN pswd TYPE varchar(255);
    END IF;
    IF EXISTS (SELECT 1 FROM information_schema.columns
               WHERE table_schema = current_schema() AND table_name = 'ygzlb'
                 AND column_name = 'pswd' AND character_maximum_length < 255) THEN
        ALTER TABLE ygzlb ALTER COLUMN pswd TYPE varchar(255);
    END IF;
END
$$
GO
