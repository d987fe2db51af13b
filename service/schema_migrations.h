// SPDX-License-Identifier: MIT
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace brimbell {

enum class SqlDialect { Sqlite, Postgres };

// The one schema, as numbered steps. A database records the last step it
// took in schema_version; opening it runs the steps after that, each in its
// own transaction, so every node and every old file ends on the same schema.
namespace SchemaMigrations {
int latestVersion();
// Brings `db` up to date. Returns an error text, empty on success.
QString migrate(QSqlDatabase& db, SqlDialect dialect);
} // namespace SchemaMigrations

} // namespace brimbell
