/*
 * Supplies the SQL steps that create the tables for cloud messages and error texts, each with its
 * number. The list is built on the first call, and later calls return a reference to the same one.
 */
#include "app/cloud/CloudStoreSchema.h"

const std::vector<CoreDataMigration>& CloudStoreSchema::migrations() {
    // None of the indexes is UNIQUE, so the database accepts two rows with the same username and
    // id; keeping one row per message is up to the code that inserts.
    static const std::vector<CoreDataMigration> steps = {
        {1, R"(
CREATE TABLE AppNotification (
    Z_PK INTEGER PRIMARY KEY,
    appVersionFrom REAL NOT NULL DEFAULT 0,
    appVersionTo REAL NOT NULL DEFAULT 0,
    id TEXT,
    title TEXT,
    message TEXT,
    category TEXT,
    type TEXT,
    createdAt REAL,
    ctaPrimaryAction TEXT,
    ctaPrimaryTitle TEXT,
    ctaPrimaryValue TEXT,
    ctaSecondaryTitle TEXT,
    ctaSecondaryAction TEXT,
    ctaSecondaryValue TEXT,
    icon TEXT,
    closed INTEGER NOT NULL DEFAULT 0,
    seen INTEGER NOT NULL DEFAULT 0,
    clicked INTEGER NOT NULL DEFAULT 0,
    username TEXT
);
CREATE INDEX AppNotification_username_id ON AppNotification (username, id);
)"},
        {2, R"(
CREATE TABLE AppError (
    Z_PK INTEGER PRIMARY KEY,
    id TEXT,
    domain TEXT,
    code INTEGER NOT NULL DEFAULT 0,
    title TEXT,
    message TEXT,
    url TEXT,
    action TEXT,
    primaryCta TEXT,
    secondaryCta TEXT
);
CREATE INDEX AppError_id ON AppError (id);
CREATE INDEX AppError_domain_code ON AppError (domain, code);
)"},
    };
    return steps;
}
