// SPDX-License-Identifier: MIT
#include "ui/core/message_catalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>
#include <iterator>

namespace brimbell {

namespace {

// Turns simplified-Chinese keys into display texts in one of two languages. For zh-TW a bundled
// translation file is loaded and t() looks a key up in the base context, then in the extra one;
// for zh-CN no file is loaded and the key is itself the text. setLanguage() reloads that file,
// then Qt's own pack if this is switched on, and emits languageChanged last, so listeners that
// call t() get the new texts. The key tables feed extraction and the key queries; t() does not
// consult them.
const QString zhCN = QStringLiteral("zh-CN");
const QString zhTW = QStringLiteral("zh-TW");

// Every key of the catalogue, in the source language (the keys are the
// simplified-Chinese texts, shown as they are in zh-CN). lupdate reads these
// markers; their traditional-Chinese texts live in i18n/brimbell_zh_TW.ts.
const char* const baseKeyTexts[] = {
    // Product name
    QT_TRANSLATE_NOOP("Catalogue", "Brimbell"),
    // Sound names and sound groups
    QT_TRANSLATE_NOOP("Catalogue", "海鸥"),
    QT_TRANSLATE_NOOP("Catalogue", "遇见"),
    QT_TRANSLATE_NOOP("Catalogue", "纯音乐"),
    QT_TRANSLATE_NOOP("Catalogue", "大自然"),
    QT_TRANSLATE_NOOP("Catalogue", "动物"),
    QT_TRANSLATE_NOOP("Catalogue", "秋虫"),
    QT_TRANSLATE_NOOP("Catalogue", "小溪"),
    QT_TRANSLATE_NOOP("Catalogue", "猫叫"),
    QT_TRANSLATE_NOOP("Catalogue", "雏鸡"),
    QT_TRANSLATE_NOOP("Catalogue", "牛叫"),
    QT_TRANSLATE_NOOP("Catalogue", "狗叫"),
    QT_TRANSLATE_NOOP("Catalogue", "青蛙"),
    QT_TRANSLATE_NOOP("Catalogue", "大白鹭"),
    QT_TRANSLATE_NOOP("Catalogue", "小䴙䴘"),
    QT_TRANSLATE_NOOP("Catalogue", "夏日山岗"),
    QT_TRANSLATE_NOOP("Catalogue", "燕子"),
    QT_TRANSLATE_NOOP("Catalogue", "黄莺"),
    // Confirmations and common buttons
    QT_TRANSLATE_NOOP("Catalogue", "清空"),
    QT_TRANSLATE_NOOP("Catalogue", "清空确认"),
    QT_TRANSLATE_NOOP("Catalogue", "确定要清空"),
    QT_TRANSLATE_NOOP("Catalogue", "吗？"),
    QT_TRANSLATE_NOOP("Catalogue", "确定"),
    QT_TRANSLATE_NOOP("Catalogue", "删除确认"),
    QT_TRANSLATE_NOOP("Catalogue", "您确定要删除闹钟"),
    QT_TRANSLATE_NOOP("Catalogue", "吗"),
    QT_TRANSLATE_NOOP("Catalogue", "删除"),
    QT_TRANSLATE_NOOP("Catalogue", "取消"),
    QT_TRANSLATE_NOOP("Catalogue", "删除后不可恢复"),
    QT_TRANSLATE_NOOP("Catalogue", "删除闹钟"),
    QT_TRANSLATE_NOOP("Catalogue", "移动"),
    QT_TRANSLATE_NOOP("Catalogue", "关闭"),
    QT_TRANSLATE_NOOP("Catalogue", "确认退出"),
    QT_TRANSLATE_NOOP("Catalogue", "确定要退出Brimbell吗？"),
    QT_TRANSLATE_NOOP("Catalogue", "联系我"),
    // Settings
    QT_TRANSLATE_NOOP("Catalogue", "设置"),
    QT_TRANSLATE_NOOP("Catalogue", "开机后"),
    QT_TRANSLATE_NOOP("Catalogue", "自启动"),
    QT_TRANSLATE_NOOP("Catalogue", "启动后"),
    QT_TRANSLATE_NOOP("Catalogue", "修改后"),
    QT_TRANSLATE_NOOP("Catalogue", "闹钟状态立即变更为开启"),
    QT_TRANSLATE_NOOP("Catalogue", "稍后"),
    QT_TRANSLATE_NOOP("Catalogue", "分钟提醒"),
    QT_TRANSLATE_NOOP("Catalogue", "语言"),
    QT_TRANSLATE_NOOP("Catalogue", "切换账号"),
    // Account and service
    QT_TRANSLATE_NOOP("Catalogue", "登录"),
    QT_TRANSLATE_NOOP("Catalogue", "未登录"),
    QT_TRANSLATE_NOOP("Catalogue", "获取"),
    QT_TRANSLATE_NOOP("Catalogue", "验证码："),
    QT_TRANSLATE_NOOP("Catalogue", "请输入验证码"),
    QT_TRANSLATE_NOOP("Catalogue", "请输入正确的E-Mail"),
    QT_TRANSLATE_NOOP("Catalogue", "获取成功"),
    QT_TRANSLATE_NOOP("Catalogue", "获取失败"),
    QT_TRANSLATE_NOOP("Catalogue", "登录失败"),
    QT_TRANSLATE_NOOP("Catalogue", "发送成功"),
    QT_TRANSLATE_NOOP("Catalogue", "验证码不正确"),
    QT_TRANSLATE_NOOP("Catalogue", "登录失效"),
    QT_TRANSLATE_NOOP("Catalogue", "网络异常，请重新请求网络!"),
    // Main window, lists and calendar
    QT_TRANSLATE_NOOP("Catalogue", "闹钟"),
    QT_TRANSLATE_NOOP("Catalogue", "日历"),
    QT_TRANSLATE_NOOP("Catalogue", "课程表"),
    QT_TRANSLATE_NOOP("Catalogue", "今日闹钟"),
    QT_TRANSLATE_NOOP("Catalogue", "要么没闹~"),
    QT_TRANSLATE_NOOP("Catalogue", "要么闹完了~"),
    QT_TRANSLATE_NOOP("Catalogue", "添加闹钟"),
    QT_TRANSLATE_NOOP("Catalogue", "修改闹钟"),
    QT_TRANSLATE_NOOP("Catalogue", "这一天没有闹钟"),
    QT_TRANSLATE_NOOP("Catalogue", "稍后提醒"),
    QT_TRANSLATE_NOOP("Catalogue", "倒计时"),
    QT_TRANSLATE_NOOP("Catalogue", "重复"),
    QT_TRANSLATE_NOOP("Catalogue", "脚本"),
    // Alarm editors
    QT_TRANSLATE_NOOP("Catalogue", "名称："),
    QT_TRANSLATE_NOOP("Catalogue", "请输入闹钟名称"),
    QT_TRANSLATE_NOOP("Catalogue", "时间："),
    QT_TRANSLATE_NOOP("Catalogue", "只响："),
    QT_TRANSLATE_NOOP("Catalogue", "铃声："),
    QT_TRANSLATE_NOOP("Catalogue", "选择铃声"),
    QT_TRANSLATE_NOOP("Catalogue", "- 无 -"),
    QT_TRANSLATE_NOOP("Catalogue", "系统："),
    QT_TRANSLATE_NOOP("Catalogue", "无操作"),
    QT_TRANSLATE_NOOP("Catalogue", "关机"),
    QT_TRANSLATE_NOOP("Catalogue", "重启"),
    QT_TRANSLATE_NOOP("Catalogue", "脚本："),
    QT_TRANSLATE_NOOP("Catalogue", "请输入程序或脚本"),
    QT_TRANSLATE_NOOP("Catalogue", "每周"),
    QT_TRANSLATE_NOOP("Catalogue", "周一"),
    QT_TRANSLATE_NOOP("Catalogue", "周二"),
    QT_TRANSLATE_NOOP("Catalogue", "周三"),
    QT_TRANSLATE_NOOP("Catalogue", "周四"),
    QT_TRANSLATE_NOOP("Catalogue", "周五"),
    QT_TRANSLATE_NOOP("Catalogue", "周六"),
    QT_TRANSLATE_NOOP("Catalogue", "周日"),
    QT_TRANSLATE_NOOP("Catalogue", "农历"),
    QT_TRANSLATE_NOOP("Catalogue", "若勾选，系统会自动判断是否为最后一天，如2月28、2月29、小月30、大月31"),
    QT_TRANSLATE_NOOP("Catalogue", "选择"),
    QT_TRANSLATE_NOOP("Catalogue", "选择："),
    QT_TRANSLATE_NOOP("Catalogue", "整点"),
    QT_TRANSLATE_NOOP("Catalogue", "半点"),
    QT_TRANSLATE_NOOP("Catalogue", "每个整点，如13:00、14:00、15:00"),
    QT_TRANSLATE_NOOP("Catalogue", "每个半点，如13:30、14:30、15:30"),
    QT_TRANSLATE_NOOP("Catalogue", "倒数"),
    QT_TRANSLATE_NOOP("Catalogue", "倒数："),
    QT_TRANSLATE_NOOP("Catalogue", "分钟"),
    QT_TRANSLATE_NOOP("Catalogue", "重复提醒"),
    QT_TRANSLATE_NOOP("Catalogue", "添加失败"),
    QT_TRANSLATE_NOOP("Catalogue", "请选择【哪天】"),
    QT_TRANSLATE_NOOP("Catalogue", "请选择【哪月】及【哪天】"),
    QT_TRANSLATE_NOOP("Catalogue", "请选择【整点】或【半点】"),
    QT_TRANSLATE_NOOP("Catalogue", "请输入【倒数分钟数】"),
    // Update prompt
    QT_TRANSLATE_NOOP("Catalogue", "【Brimbell】有新的版本"),
    QT_TRANSLATE_NOOP("Catalogue", "升级"),
    QT_TRANSLATE_NOOP("Catalogue", "立即升级"),
    // Course timetable
    QT_TRANSLATE_NOOP("Catalogue", "暂无闹钟"),
    QT_TRANSLATE_NOOP("Catalogue", "上传课程表"),
    QT_TRANSLATE_NOOP("Catalogue", "导出模板"),
    QT_TRANSLATE_NOOP("Catalogue", "导出成功"),
    QT_TRANSLATE_NOOP("Catalogue", "导出失败"),
    QT_TRANSLATE_NOOP("Catalogue", "导入失败"),
    QT_TRANSLATE_NOOP("Catalogue", "使用内置默认模板"),
    QT_TRANSLATE_NOOP("Catalogue", "使用已上传的模板"),
    QT_TRANSLATE_NOOP("Catalogue", "正在加载模板..."),
    QT_TRANSLATE_NOOP("Catalogue", "重新加载"),
    QT_TRANSLATE_NOOP("Catalogue", "请选择 Excel 文件（.xlsx）"),
    QT_TRANSLATE_NOOP("Catalogue", "模板解析失败，请检查文件是否正确"),
    QT_TRANSLATE_NOOP("Catalogue", "模板上传成功"),
    QT_TRANSLATE_NOOP("Catalogue", "模板保存失败"),
    QT_TRANSLATE_NOOP("Catalogue", "内置模板缺失，请重新安装应用"),
    QT_TRANSLATE_NOOP("Catalogue", "模板尚未加载完成"),
    QT_TRANSLATE_NOOP("Catalogue", "重置模板"),
    QT_TRANSLATE_NOOP("Catalogue", "重置后将删除已上传的课程表，恢复内置默认模板，确定继续吗？"),
    QT_TRANSLATE_NOOP("Catalogue", "已恢复默认模板"),
    QT_TRANSLATE_NOOP("Catalogue", "重置模板失败"),
    QT_TRANSLATE_NOOP("Catalogue", "课程表设置"),
    QT_TRANSLATE_NOOP("Catalogue", "闹钟设置"),
    QT_TRANSLATE_NOOP("Catalogue", "课程表闹钟设置"),
    QT_TRANSLATE_NOOP("Catalogue", "提醒："),
    QT_TRANSLATE_NOOP("Catalogue", "上课前"),
    QT_TRANSLATE_NOOP("Catalogue", "下课后"),
    QT_TRANSLATE_NOOP("Catalogue", "节次："),
    QT_TRANSLATE_NOOP("Catalogue", "课程"),
    QT_TRANSLATE_NOOP("Catalogue", "课程："),
    QT_TRANSLATE_NOOP("Catalogue", "请选择课程"),
    QT_TRANSLATE_NOOP("Catalogue", "请选择节次"),
    QT_TRANSLATE_NOOP("Catalogue", "非上课时段"),
    QT_TRANSLATE_NOOP("Catalogue", "请至少选择上课前或下课后"),
    QT_TRANSLATE_NOOP("Catalogue", "请先加载课程表模板"),
    QT_TRANSLATE_NOOP("Catalogue", "模板中未解析到节次时间，请检查节次和时间两列"),
    QT_TRANSLATE_NOOP("Catalogue", "节次时间未填写："),
    QT_TRANSLATE_NOOP("Catalogue", "节次时间格式不正确："),
    QT_TRANSLATE_NOOP("Catalogue", "节次时间顺序不正确："),
    QT_TRANSLATE_NOOP("Catalogue", "第一行第{col}列应为「{name}」"),
    QT_TRANSLATE_NOOP("Catalogue", "第一行第{col}列应为「{name}」，实际为「{actual}」"),
    QT_TRANSLATE_NOOP("Catalogue", "第一行第{col}列超出周日，最多到「周日」"),
    // Pomodoro
    QT_TRANSLATE_NOOP("Catalogue", "番茄钟"),
    QT_TRANSLATE_NOOP("Catalogue", "专注中"),
    QT_TRANSLATE_NOOP("Catalogue", "休息中"),
    QT_TRANSLATE_NOOP("Catalogue", "未开始"),
    QT_TRANSLATE_NOOP("Catalogue", "开始"),
    QT_TRANSLATE_NOOP("Catalogue", "终止"),
    QT_TRANSLATE_NOOP("Catalogue", "好番茄"),
    QT_TRANSLATE_NOOP("Catalogue", "坏番茄"),
    QT_TRANSLATE_NOOP("Catalogue", "专注铃声"),
    QT_TRANSLATE_NOOP("Catalogue", "休息铃声"),
    QT_TRANSLATE_NOOP("Catalogue", "专注了{time}！"),
    QT_TRANSLATE_NOOP("Catalogue", "休息{time}"),
    QT_TRANSLATE_NOOP("Catalogue", "休息了{time}！"),
};

// Keys of the extra features (the approval of a server-sent script, ...).
// They sit in their own translation context so that the .ts file shows them
// apart from the base keys.
const char* const extraKeyTexts[] = {
    QT_TRANSLATE_NOOP("CatalogueExtra", "允许运行此脚本吗？"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "此闹钟来自服务端，要在这台电脑上运行以下命令："),
    QT_TRANSLATE_NOOP("CatalogueExtra", "允许"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "拒绝"),
    // Refusals of the Alarm service.
    QT_TRANSLATE_NOOP("CatalogueExtra", "验证码已失效，请重新获取"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "验证码发送失败，请稍后再试"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "记录不存在"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "服务暂时不可用，请稍后再试"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "记录内容总量已达上限"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "请求格式不正确"),
    // More refusals of the Alarm service (what varies travels in its data).
    QT_TRANSLATE_NOOP("CatalogueExtra", "接口不存在"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "不支持的请求方法"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "请求内容过大"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "请求头过大"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "发送过于频繁，请稍后再试"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "今日验证码错误次数过多，请明天再试"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "记录数量已达上限"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "记录内容过大"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "内容含有不支持的字符"),
    // The calendar page's month header.
    QT_TRANSLATE_NOOP("CatalogueExtra", "今天"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "{year}年{month}月"),
    // Alarms that did not ring while the computer slept or was off.
    QT_TRANSLATE_NOOP("CatalogueExtra", "错过的闹钟"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "今天 {time}"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "昨天 {time}"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "{month}月{day}日 {time}"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "还有 {n} 个"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "只列出了最近 7 天"),
    // Sign-in confirmation and the group strip's refresh button.
    QT_TRANSLATE_NOOP("CatalogueExtra", "登录成功"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "刷新"),
    // Skipping one ring, and weekly alarms by the official working days.
    QT_TRANSLATE_NOOP("CatalogueExtra", "跳过下次"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "取消跳过"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "已跳过 {month}月{day}日 {time}"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "法定"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "按星期"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "法定工作日"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "法定休息日"),
    QT_TRANSLATE_NOOP("CatalogueExtra", "{year}年的法定节假日尚未公布，暂按周一至周五"),
    // The Alarm service's refusal of a request that carried no token.
    QT_TRANSLATE_NOOP("CatalogueExtra", "请先登录"),
};

// These must match the first arguments of the markers above letter for letter, because a lookup
// finds its context by string. The macro drops that argument when it expands, so the compiler
// notices no mismatch; the affected keys would just show untranslated.
constexpr char baseContext[] = "Catalogue";
constexpr char extraContext[] = "CatalogueExtra";

// Takes a half-open range, so end itself is not read and begin == end gives an empty list. The
// table order is kept.
QStringList toList(const char* const* begin, const char* const* end) {
    QStringList list;
    for (auto it = begin; it != end; ++it)
        list.append(QString::fromUtf8(*it));
    return list;
}

// Narrows any code to one of the two supported ones, so the rest of the class need only compare
// language_ with zhTW. The match is exact: "zh-TW" is kept, while "zh_TW", "zh-tw" and "en" all
// become zh-CN.
QString normalized(const QString& code) {
    return code == zhTW ? zhTW : zhCN;
}

// Fills {name} placeholders in one pass, so a value that itself contains
// braces is never expanded again.
QString fillPlaceholders(const QString& text, const QHash<QString, QString>& named) {
    // Without values or without an opening brace there is nothing to fill, so placeholders in a
    // text that is asked for without values stay visible as written.
    if (named.isEmpty() || !text.contains(u'{'))
        return text;
    QString out;
    // The size is only a first guess; out grows when the values are longer than their
    // placeholders.
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'{') {
            // For "还有 {n} 个" with n = 12, the brace at index 3 finds its partner at 5, the name is
            // the one character between them, "12" is appended and the scan goes on at index 6.
            const qsizetype close = text.indexOf(u'}', i + 1);
            // indexOf() gives -1 when no closing brace follows, which fails this test, and the
            // lone brace is copied like any other character.
            if (close > i) {
                const QString name = text.mid(i + 1, close - i - 1);
                const auto it = named.constFind(name);
                // An unknown name is left in the text: only its opening brace is copied below and
                // the scan moves on by one. An inner placeholder is therefore still found: in
                // "{a{n}" the name "a{n" is unknown, but "{n}" is filled at the next brace.
                if (it != named.constEnd()) {
                    out += it.value();
                    i = close + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

// language_ is set in the initializer list because loadTranslator() reads it. Only the catalogue's
// own texts are loaded here; Qt's pack waits for setInstallsQtTranslations(), and no
// languageChanged is sent for the first language.
MessageCatalogue::MessageCatalogue(const QString& language, QObject* parent)
    : QObject(parent), language_(normalized(language)) {
    // The two differ only when normalized() had to replace the code that was asked for.
    if (language != language_)
        qWarning().noquote() << "[i18n] unknown language" << language << "- using" << language_;
    loadTranslator();
}

MessageCatalogue::~MessageCatalogue() {
    // Takes the member qtTranslator_ out of the application while this object is still whole. It
    // returns at once if the Qt texts were never switched on.
    setInstallsQtTranslations(false);
}

const QStringList& MessageCatalogue::baseKeys() {
    // Built at the first call and kept for the life of the process, so the returned reference
    // stays valid and later calls cost nothing.
    static const QStringList list = toList(std::begin(baseKeyTexts), std::end(baseKeyTexts));
    return list;
}

// Kept apart from baseKeys() in the same split as the two translation contexts, so a key added to
// this table needs its text under the extra context.
const QStringList& MessageCatalogue::extraKeys() {
    static const QStringList list = toList(std::begin(extraKeyTexts), std::end(extraKeyTexts));
    return list;
}

QLocale MessageCatalogue::locale() const {
    // Script and territory are both named because the language alone would not tell the two
    // variants apart. The result follows language_, even if the translation file could not be
    // loaded.
    return language_ == zhTW ? QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
                             : QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}

QStringList MessageCatalogue::keys() const {
    // Joins the lists anew at each call, base keys first. Nothing removes duplicates, so a key put
    // into both tables would be listed twice.
    return baseKeys() + extraKeys();
}

bool MessageCatalogue::hasKey(const QString& key) const {
    // Compares whole texts one after another, so the cost grows with the tables. A hit means that
    // the key is listed, not that a traditional-Chinese text exists for it; a miss does not stop
    // t(), which then falls back to the key.
    return baseKeys().contains(key) || extraKeys().contains(key);
}

QString MessageCatalogue::t(const QString& key, const QHash<QString, QString>& named) const {
    QString text;
    // False in zh-CN and also after a failed load in zh-TW; both cases go straight to the fallback
    // below.
    if (translatorLoaded_) {
        // The bytes need a name of their own: constData() points into them, and both lookups use
        // that pointer.
        const QByteArray source = key.toUtf8();
        text = translator_.translate(baseContext, source.constData());
        // The extra context is asked only when the base one has no text, so the base text wins for
        // a key that has both.
        if (text.isEmpty())
            text = translator_.translate(extraContext, source.constData());
    }
    if (text.isEmpty())
        text = key; // no entry: shown as it is
    // Filling comes last because the lookup needs the key with its placeholders intact: "休息{time}"
    // is an entry, the same text with a time already put in is not.
    return fillPlaceholders(text, named);
}

void MessageCatalogue::setLanguage(const QString& code) {
    // An unsupported code counts as a request for zh-CN. With zh-TW active, "en" therefore
    // switches the language; with zh-CN active it only logs the warning and returns below.
    const QString next = normalized(code);
    if (next != code)
        qWarning().noquote() << "[i18n] unknown language" << code << "- using" << next;
    // Like a watch: nothing happens unless the language changes, so callers
    // may set it again freely (the store's wiring and a panel both do).
    if (next == language_)
        return;
    const QString previous = language_;
    qInfo().noquote() << "[i18n] watch fired, lang:" << code << previous;
    // Must come before the two loaders, which choose their files by language_.
    language_ = next;
    loadTranslator();
    // Qt's pack follows the catalogue's own file because installing it raises LanguageChange; a
    // widget that calls t() in response then already gets texts of the new language.
    if (installsQtTranslations_)
        loadQtTranslator();
    qInfo().noquote() << "[i18n] after set, locale:" << language_;
    // Sent once per real change, after both loaders have run. A translation file that failed to
    // load does not hold it back.
    Q_EMIT languageChanged(language_);
}

// Switches the texts of Qt's own widgets on or off for the whole application. Repeating the
// current state does nothing; switching on uses the language set at that moment, and setLanguage()
// renews the pack from then on.
void MessageCatalogue::setInstallsQtTranslations(bool on) {
    if (on == installsQtTranslations_)
        return;
    // This flag holds the wish, qtTranslatorInstalled_ the fact. They differ when no application
    // exists or the pack was not found, and the next change of language then tries again.
    installsQtTranslations_ = on;
    if (on) {
        loadQtTranslator();
    } else if (qtTranslatorInstalled_) {
        // The application may already be gone when the catalogue is destroyed; there is then
        // nothing to remove from, but the flag is still cleared.
        if (auto* app = QCoreApplication::instance())
            app->removeTranslator(&qtTranslator_);
        qtTranslatorInstalled_ = false;
    }
}

void MessageCatalogue::loadTranslator() {
    // The keys are the simplified-Chinese texts: zh-CN needs no translation file.
    translatorLoaded_ = false;
    // After a change from zh-TW the old texts stay in translator_, but the cleared flag keeps t()
    // from asking for them.
    if (language_ != zhTW)
        return;
    // The ":/" prefix names a resource built into the program, so this file does not depend on
    // where the program is installed.
    const QString file = QStringLiteral(":/i18n/brimbell_zh_TW.qm");
    // load() replaces what translator_ held before. If it fails, language_ stays zh-TW and
    // locale() stays traditional, while t() shows the simplified keys.
    translatorLoaded_ = translator_.load(file);
    if (!translatorLoaded_)
        qWarning().noquote() << "[i18n] cannot load" << file << "- texts show their keys";
}

void MessageCatalogue::loadQtTranslator() {
    auto* app = QCoreApplication::instance();
    // Translators are installed on the application object, so without one this does nothing and
    // leaves qtTranslatorInstalled_ as it was.
    if (!app)
        return;
    // The one translator object is reused for both languages, so it is taken out before load()
    // changes its content. If the new pack is then missing, none is installed and the flag is
    // already right.
    if (qtTranslatorInstalled_) {
        app->removeTranslator(&qtTranslator_);
        qtTranslatorInstalled_ = false;
    }
    // Qt's own widget texts (dialog buttons, the calendar) from Qt's packs.
    const QString base = language_ == zhTW ? QStringLiteral("qtbase_zh_TW") : QStringLiteral("qtbase_zh_CN");
    // Unlike the catalogue's own file, these packs come from the translations directory of the Qt
    // installation in use, which may lack them.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qtTranslator_.load(base, dir)) {
        // Installing sends QEvent::LanguageChange to every widget.
        qtTranslatorInstalled_ = app->installTranslator(&qtTranslator_);
    } else {
        // Not fatal: Qt's widgets then show their built-in English texts, while the catalogue's
        // own texts are unaffected.
        qWarning().noquote() << "[i18n] Qt translations not found:" << base << "in" << dir;
    }
}

} // namespace brimbell
