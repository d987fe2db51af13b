// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace brimbell {

// Every `msg` the service sends with a refusal. Each is a key of the desktop
// program's message catalogue, so the user reads it in their language; what
// varies (a field name, a number of seconds) goes into `data` or the log.
namespace Refusal {
inline const QString malformed = QStringLiteral("请求格式不正确");
// A token that lapsed or is not known (or not a token at all).
inline const QString notSignedIn = QStringLiteral("登录失效");
inline const QString noSuchRecord = QStringLiteral("记录不存在");
inline const QString noSuchEndpoint = QStringLiteral("接口不存在");
inline const QString wrongMethod = QStringLiteral("不支持的请求方法");
inline const QString bodyTooLarge = QStringLiteral("请求内容过大");
inline const QString headTooLarge = QStringLiteral("请求头过大");
inline const QString badAddress = QStringLiteral("请输入正确的E-Mail");
inline const QString wrongCode = QStringLiteral("验证码不正确");
inline const QString codeExpired = QStringLiteral("验证码已失效，请重新获取");
inline const QString sendTooOften = QStringLiteral("发送过于频繁，请稍后再试");
inline const QString tooManyFailuresToday = QStringLiteral("今日验证码错误次数过多，请明天再试");
inline const QString sendFailed = QStringLiteral("验证码发送失败，请稍后再试");
inline const QString unavailable = QStringLiteral("服务暂时不可用，请稍后再试");
inline const QString recordLimit = QStringLiteral("记录数量已达上限");
inline const QString contentLimit = QStringLiteral("记录内容总量已达上限");
inline const QString contentTooLarge = QStringLiteral("记录内容过大");
inline const QString badCharacters = QStringLiteral("内容含有不支持的字符");
// A request that carried no token: the user never signed in on this device.
inline const QString signInFirst = QStringLiteral("请先登录");

// All of the above, for the check that the catalogue holds each of them.
QStringList all();
} // namespace Refusal

} // namespace brimbell
