#pragma once

/// Tells the user, in one notice, that the database has no decision trail yet
/// and which set-up command adds it.
void tellDatabaseNeedsUpgrade();
