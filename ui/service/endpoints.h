// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace brimbell {

// Every path of the Alarm service the program asks, in one place: the rest
// of the program names them only through these constants, so a renamed
// endpoint is one edit and a grep finds every use.
namespace Endpoints {

// What every path starts with; the request function refuses anything else.
inline const QString prefix = QStringLiteral("/api/alarm/");

// Signing in.
inline const QString sendCode = QStringLiteral("/api/alarm/auth/sendCode");
inline const QString loginWithCode = QStringLiteral("/api/alarm/user/loginWithCode");

// The records of an account (only the records client sends these).
inline const QString recordQuery = QStringLiteral("/api/alarm/query");
inline const QString recordAdd = QStringLiteral("/api/alarm/add");
inline const QString recordUpdate = QStringLiteral("/api/alarm/update");
inline const QString recordDelete = QStringLiteral("/api/alarm/delete");
inline const QString recordUpdateBatch = QStringLiteral("/api/alarm/updateBatch");

// The ads strip's pages.
inline const QString adQuery = QStringLiteral("/api/alarm/ad/query");

// The version check: a GET of the same path as a record update, with the
// platform and version as its query.
inline const QString versionCheck = QStringLiteral("/api/alarm/update");

// The official holiday table of one year: a GET with ?region=cn&year=YYYY.
inline const QString holidays = QStringLiteral("/api/alarm/holidays");

} // namespace Endpoints

} // namespace brimbell
