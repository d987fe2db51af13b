// SPDX-License-Identifier: MIT
#pragma once

#include "host/commands/setting_records.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace brimbell {

// Parsing and the three text forms of the settings records.
//
// Parsing is strict: one JSON object and nothing but whitespace after it,
// every required key once, integers as JSON integers within the signed
// 32-bit range, booleans as booleans; unknown keys are skipped but must
// still be valid JSON; a key given twice is an error.
namespace SettingCodec {
std::optional<RenderSetting> parseRender(const QString& text, QString* error);
std::optional<MainSetting> parseMain(const QString& text, QString* error);

// The file form: two-space indentation, no final newline.
QByteArray fileForm(const RenderSetting& s);
QByteArray fileForm(const MainSetting& s);
// The compact form read_setting answers.
QString compactForm(const RenderSetting& s);
QString compactForm(const MainSetting& s);
// The debug notation of the log lines: RenderSetting { lang: "zh-CN", ... }.
QString debugForm(const RenderSetting& s);
QString debugForm(const MainSetting& s);

// Decodes file bytes as UTF-8; nullopt when they are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes);
} // namespace SettingCodec

} // namespace brimbell
