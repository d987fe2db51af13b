// SPDX-License-Identifier: MIT
#include "ui/core/message_catalogue.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace brimbell;
using namespace Qt::StringLiterals;

namespace {

struct Entry {
    QString key;
    QString zhTW;
};

// Every key of the catalogue with its traditional-Chinese text, by area.
const QList<Entry> kExpected = {
    // Product name
    {u"Brimbell"_s, u"Brimbell"_s},
    // Sound names and sound groups
    {u"海鸥"_s, u"海鷗"_s},
    {u"遇见"_s, u"遇見"_s},
    {u"纯音乐"_s, u"純音樂"_s},
    {u"大自然"_s, u"大自然"_s},
    {u"动物"_s, u"動物"_s},
    {u"秋虫"_s, u"秋蟲"_s},
    {u"小溪"_s, u"小溪"_s},
    {u"猫叫"_s, u"貓叫"_s},
    {u"雏鸡"_s, u"雛雞"_s},
    {u"牛叫"_s, u"牛叫"_s},
    {u"狗叫"_s, u"狗叫"_s},
    {u"青蛙"_s, u"青蛙"_s},
    {u"大白鹭"_s, u"大白鷺"_s},
    {u"小䴙䴘"_s, u"小鷿鷈"_s},
    {u"夏日山岗"_s, u"夏日山崗"_s},
    {u"燕子"_s, u"燕子"_s},
    {u"黄莺"_s, u"黃鶯"_s},
    // Confirmations and common buttons
    {u"清空"_s, u"清空"_s},
    {u"清空确认"_s, u"清空確認"_s},
    {u"确定要清空"_s, u"確定要清空"_s},
    {u"吗？"_s, u"嗎？"_s},
    {u"确定"_s, u"確定"_s},
    {u"删除确认"_s, u"刪除確認"_s},
    {u"您确定要删除闹钟"_s, u"您確定要刪除鬧鐘"_s},
    {u"吗"_s, u"嗎"_s},
    {u"删除"_s, u"刪除"_s},
    {u"取消"_s, u"取消"_s},
    {u"删除后不可恢复"_s, u"刪除後無法復原"_s},
    {u"删除闹钟"_s, u"刪除鬧鐘"_s},
    {u"移动"_s, u"移動"_s},
    {u"关闭"_s, u"關閉"_s},
    {u"确认退出"_s, u"確認退出"_s},
    {u"确定要退出Brimbell吗？"_s, u"確定要退出Brimbell嗎？"_s},
    {u"联系我"_s, u"聯繫我"_s},
    // Settings
    {u"设置"_s, u"設定"_s},
    {u"开机后"_s, u"開機後"_s},
    {u"自启动"_s, u"自啟動"_s},
    {u"启动后"_s, u"啟動後"_s},
    {u"修改后"_s, u"修改後"_s},
    {u"闹钟状态立即变更为开启"_s, u"鬧鐘狀態立即變更為開啟"_s},
    {u"稍后"_s, u"稍後"_s},
    {u"分钟提醒"_s, u"分鐘提醒"_s},
    {u"语言"_s, u"語言"_s},
    {u"切换账号"_s, u"切換賬號"_s},
    // Account and service
    {u"登录"_s, u"登入"_s},
    {u"未登录"_s, u"未登入"_s},
    {u"获取"_s, u"獲取"_s},
    {u"验证码："_s, u"驗證碼："_s},
    {u"请输入验证码"_s, u"請輸入驗證碼"_s},
    {u"请输入正确的E-Mail"_s, u"請輸入正確的E-Mail"_s},
    {u"获取成功"_s, u"獲取成功"_s},
    {u"获取失败"_s, u"獲取失敗"_s},
    {u"登录失败"_s, u"登入失敗"_s},
    {u"发送成功"_s, u"發送成功"_s},
    {u"验证码不正确"_s, u"驗證碼不正確"_s},
    {u"登录失效"_s, u"登入失效"_s},
    {u"网络异常，请重新请求网络!"_s, u"網路異常，請重新請求網路!"_s},
    // Main window, lists and calendar
    {u"闹钟"_s, u"鬧鐘"_s},
    {u"日历"_s, u"日曆"_s},
    {u"课程表"_s, u"課程表"_s},
    {u"今日闹钟"_s, u"今日鬧鐘"_s},
    {u"要么没闹~"_s, u"要麼沒鬧~"_s},
    {u"要么闹完了~"_s, u"要麼鬧完了~"_s},
    {u"添加闹钟"_s, u"添加鬧鐘"_s},
    {u"修改闹钟"_s, u"修改鬧鐘"_s},
    {u"这一天没有闹钟"_s, u"這一天沒有鬧鐘"_s},
    {u"稍后提醒"_s, u"稍後提醒"_s},
    {u"倒计时"_s, u"倒計時"_s},
    {u"重复"_s, u"重複"_s},
    {u"脚本"_s, u"指令碼"_s},
    // Alarm editors
    {u"名称："_s, u"名稱："_s},
    {u"请输入闹钟名称"_s, u"請輸入鬧鐘名稱"_s},
    {u"时间："_s, u"時間："_s},
    {u"只响："_s, u"只響："_s},
    {u"铃声："_s, u"鈴聲："_s},
    {u"选择铃声"_s, u"選擇鈴聲"_s},
    {u"- 无 -"_s, u"- 無 -"_s},
    {u"系统："_s, u"系統："_s},
    {u"无操作"_s, u"無操作"_s},
    {u"关机"_s, u"關機"_s},
    {u"重启"_s, u"重啟"_s},
    {u"脚本："_s, u"指令碼："_s},
    {u"请输入程序或脚本"_s, u"請輸入程式或指令碼"_s},
    {u"每周"_s, u"每週"_s},
    {u"周一"_s, u"週一"_s},
    {u"周二"_s, u"週二"_s},
    {u"周三"_s, u"週三"_s},
    {u"周四"_s, u"週四"_s},
    {u"周五"_s, u"週五"_s},
    {u"周六"_s, u"週六"_s},
    {u"周日"_s, u"週日"_s},
    {u"农历"_s, u"農曆"_s},
    {u"若勾选，系统会自动判断是否为最后一天，如2月28、2月29、小月30、大月31"_s,
     u"若勾選，系統會自動判斷是否為最後一天，如2月28、2月29、小月30、大月31"_s},
    {u"选择"_s, u"選擇"_s},
    {u"选择："_s, u"選擇："_s},
    {u"整点"_s, u"整點"_s},
    {u"半点"_s, u"半點"_s},
    {u"每个整点，如13:00、14:00、15:00"_s, u"每個整點，如13:00、14:00、15:00"_s},
    {u"每个半点，如13:30、14:30、15:30"_s, u"每個半點，如13:30、14:30、15:30"_s},
    {u"倒数"_s, u"倒數"_s},
    {u"倒数："_s, u"倒數："_s},
    {u"分钟"_s, u"分鐘"_s},
    {u"重复提醒"_s, u"重複提醒"_s},
    {u"添加失败"_s, u"添加失敗"_s},
    {u"请选择【哪天】"_s, u"請選擇【哪天】"_s},
    {u"请选择【哪月】及【哪天】"_s, u"請選擇【哪月】及【哪天】"_s},
    {u"请选择【整点】或【半点】"_s, u"請選擇【整點】或【半點】"_s},
    {u"请输入【倒数分钟数】"_s, u"請輸入【倒數分鐘數】"_s},
    // Update prompt
    {u"【Brimbell】有新的版本"_s, u"【Brimbell】有新的版本"_s},
    {u"升级"_s, u"升級"_s},
    {u"立即升级"_s, u"立即升級"_s},
    // Course timetable
    {u"暂无闹钟"_s, u"暫無鬧鐘"_s},
    {u"上传课程表"_s, u"上傳課程表"_s},
    {u"导出模板"_s, u"匯出範本"_s},
    {u"导出成功"_s, u"匯出成功"_s},
    {u"导出失败"_s, u"匯出失敗"_s},
    {u"导入失败"_s, u"導入失敗"_s},
    {u"使用内置默认模板"_s, u"使用內建預設範本"_s},
    {u"使用已上传的模板"_s, u"使用已上傳的範本"_s},
    {u"正在加载模板..."_s, u"正在載入範本..."_s},
    {u"重新加载"_s, u"重新載入"_s},
    {u"请选择 Excel 文件（.xlsx）"_s, u"請選擇 Excel 檔案（.xlsx）"_s},
    {u"模板解析失败，请检查文件是否正确"_s, u"範本解析失敗，請檢查檔案是否正確"_s},
    {u"模板上传成功"_s, u"範本上傳成功"_s},
    {u"模板保存失败"_s, u"範本儲存失敗"_s},
    {u"内置模板缺失，请重新安装应用"_s, u"內建範本遺失，請重新安裝應用程式"_s},
    {u"模板尚未加载完成"_s, u"範本尚未載入完成"_s},
    {u"重置模板"_s, u"重置範本"_s},
    {u"重置后将删除已上传的课程表，恢复内置默认模板，确定继续吗？"_s,
     u"重置後將刪除已上傳的課程表，恢復內建預設範本，確定繼續嗎？"_s},
    {u"已恢复默认模板"_s, u"已恢復預設範本"_s},
    {u"重置模板失败"_s, u"重置範本失敗"_s},
    {u"课程表设置"_s, u"課程表設定"_s},
    {u"闹钟设置"_s, u"鬧鐘設定"_s},
    {u"课程表闹钟设置"_s, u"課程表鬧鐘設定"_s},
    {u"提醒："_s, u"提醒："_s},
    {u"上课前"_s, u"上課前"_s},
    {u"下课后"_s, u"下課後"_s},
    {u"节次："_s, u"節次："_s},
    {u"课程"_s, u"課程"_s},
    {u"课程："_s, u"課程："_s},
    {u"请选择课程"_s, u"請選擇課程"_s},
    {u"请选择节次"_s, u"請選擇節次"_s},
    {u"非上课时段"_s, u"非上課時段"_s},
    {u"请至少选择上课前或下课后"_s, u"請至少選擇上課前或下課後"_s},
    {u"请先加载课程表模板"_s, u"請先載入課程表範本"_s},
    {u"模板中未解析到节次时间，请检查节次和时间两列"_s, u"範本中未解析到節次時間，請檢查節次和時間兩列"_s},
    {u"节次时间未填写："_s, u"節次時間未填寫："_s},
    {u"节次时间格式不正确："_s, u"節次時間格式不正確："_s},
    {u"节次时间顺序不正确："_s, u"節次時間順序不正確："_s},
    {u"第一行第{col}列应为「{name}」"_s, u"第一行第{col}列應為「{name}」"_s},
    {u"第一行第{col}列应为「{name}」，实际为「{actual}」"_s,
     u"第一行第{col}列應為「{name}」，實際為「{actual}」"_s},
    {u"第一行第{col}列超出周日，最多到「周日」"_s, u"第一行第{col}列超出週日，最多到「週日」"_s},
    // Pomodoro
    {u"番茄钟"_s, u"番茄鐘"_s},
    {u"专注中"_s, u"專注中"_s},
    {u"休息中"_s, u"休息中"_s},
    {u"未开始"_s, u"未開始"_s},
    {u"开始"_s, u"開始"_s},
    {u"终止"_s, u"終止"_s},
    {u"好番茄"_s, u"好番茄"_s},
    {u"坏番茄"_s, u"壞番茄"_s},
    {u"专注铃声"_s, u"專注鈴聲"_s},
    {u"休息铃声"_s, u"休息鈴聲"_s},
    {u"专注了{time}！"_s, u"專注了{time}！"_s},
    {u"休息{time}"_s, u"休息{time}"_s},
    {u"休息了{time}！"_s, u"休息了{time}！"_s},
};

// Keys whose traditional text differs in wording or character choice.
const QList<Entry> kWordingTable = {
    {u"Brimbell"_s, u"Brimbell"_s},
    {u"【Brimbell】有新的版本"_s, u"【Brimbell】有新的版本"_s},
    {u"确定要退出Brimbell吗？"_s, u"確定要退出Brimbell嗎？"_s},
    {u"设置"_s, u"設定"_s},
    {u"课程表设置"_s, u"課程表設定"_s},
    {u"闹钟设置"_s, u"鬧鐘設定"_s},
    {u"课程表闹钟设置"_s, u"課程表鬧鐘設定"_s},
    {u"登录"_s, u"登入"_s},
    {u"未登录"_s, u"未登入"_s},
    {u"登录失败"_s, u"登入失敗"_s},
    {u"登录失效"_s, u"登入失效"_s},
    {u"切换账号"_s, u"切換賬號"_s},
    {u"联系我"_s, u"聯繫我"_s},
    {u"脚本"_s, u"指令碼"_s},
    {u"脚本："_s, u"指令碼："_s},
    {u"请输入程序或脚本"_s, u"請輸入程式或指令碼"_s},
    {u"网络异常，请重新请求网络!"_s, u"網路異常，請重新請求網路!"_s},
    {u"删除后不可恢复"_s, u"刪除後無法復原"_s},
    {u"重复"_s, u"重複"_s},
    {u"重复提醒"_s, u"重複提醒"_s},
    {u"每周"_s, u"每週"_s},
    {u"导出模板"_s, u"匯出範本"_s},
    {u"导出成功"_s, u"匯出成功"_s},
    {u"导出失败"_s, u"匯出失敗"_s},
    {u"导入失败"_s, u"導入失敗"_s},
    {u"使用内置默认模板"_s, u"使用內建預設範本"_s},
    {u"使用已上传的模板"_s, u"使用已上傳的範本"_s},
    {u"正在加载模板..."_s, u"正在載入範本..."_s},
    {u"重新加载"_s, u"重新載入"_s},
    {u"请选择 Excel 文件（.xlsx）"_s, u"請選擇 Excel 檔案（.xlsx）"_s},
    {u"模板解析失败，请检查文件是否正确"_s, u"範本解析失敗，請檢查檔案是否正確"_s},
    {u"模板上传成功"_s, u"範本上傳成功"_s},
    {u"模板保存失败"_s, u"範本儲存失敗"_s},
    {u"内置模板缺失，请重新安装应用"_s, u"內建範本遺失，請重新安裝應用程式"_s},
    {u"模板尚未加载完成"_s, u"範本尚未載入完成"_s},
    {u"重置模板"_s, u"重置範本"_s},
    {u"重置后将删除已上传的课程表，恢复内置默认模板，确定继续吗？"_s,
     u"重置後將刪除已上傳的課程表，恢復內建預設範本，確定繼續嗎？"_s},
    {u"已恢复默认模板"_s, u"已恢復預設範本"_s},
    {u"重置模板失败"_s, u"重置範本失敗"_s},
    {u"请先加载课程表模板"_s, u"請先載入課程表範本"_s},
    {u"模板中未解析到节次时间，请检查节次和时间两列"_s, u"範本中未解析到節次時間，請檢查節次和時間兩列"_s},
};

// Keys that are used but have no entry: they show unchanged in both languages.
const QStringList kPassThrough = {u"每天"_s, u"每月"_s, u"每年"_s, u"send me a letter"_s, u"a fool"_s};

} // namespace

class TestMessageCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void holdsEveryKeyInBothLanguages();
    void wordingTable();
    void traditionalCases_data();
    void traditionalCases();
    void keysWithoutEntryShowUnchanged();
    void placeholdersFilledAfterTranslation();
    void laterFeatureKeysApart();
    void switchingLogsAndSignals();
    void unknownLanguageFallsBack();
    void cataloguesAreIndependent();
    void qtOwnTextsFollowTheMainCatalogue();
    void everyKeyTheCodeUsesIsInTheCatalogue();
};

void TestMessageCatalogue::holdsEveryKeyInBothLanguages() {
    QCOMPARE(kExpected.size(), 166);
    QStringList expectedKeys;
    for (const Entry& e : kExpected)
        expectedKeys << e.key;
    QCOMPARE(MessageCatalogue::baseKeys(), expectedKeys);

    MessageCatalogue cn(u"zh-CN"_s);
    MessageCatalogue tw(u"zh-TW"_s);
    for (const Entry& e : kExpected) {
        QVERIFY2(cn.hasKey(e.key), qPrintable(e.key));
        QCOMPARE(cn.t(e.key), e.key);
        QCOMPARE(tw.t(e.key), e.zhTW);
    }
}

void TestMessageCatalogue::wordingTable() {
    QCOMPARE(kWordingTable.size(), 41);
    MessageCatalogue tw(u"zh-TW"_s);
    for (const Entry& e : kWordingTable)
        QCOMPARE(tw.t(e.key), e.zhTW);
}

void TestMessageCatalogue::traditionalCases_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("zhTW");
    QTest::newRow("settings") << u"设置"_s << u"設定"_s;
    QTest::newRow("login") << u"登录"_s << u"登入"_s;
    QTest::newRow("script") << u"脚本："_s << u"指令碼："_s;
    QTest::newRow("export") << u"导出模板"_s << u"匯出範本"_s;
    QTest::newRow("import") << u"导入失败"_s << u"導入失敗"_s;
    QTest::newRow("week with 週") << u"周一"_s << u"週一"_s;
    QTest::newRow("every week") << u"每周"_s << u"每週"_s;
    QTest::newRow("product name") << u"Brimbell"_s << u"Brimbell"_s;
    QTest::newRow("quit question") << u"确定要退出Brimbell吗？"_s << u"確定要退出Brimbell嗎？"_s;
    QTest::newRow("rare bird") << u"小䴙䴘"_s << u"小鷿鷈"_s;
}

void TestMessageCatalogue::traditionalCases() {
    QFETCH(QString, key);
    MessageCatalogue catalogue;
    QCOMPARE(catalogue.t(key), key);
    catalogue.setLanguage(u"zh-TW"_s);
    QTEST(catalogue.t(key), "zhTW");
    catalogue.setLanguage(u"zh-CN"_s);
    QCOMPARE(catalogue.t(key), key);
}

void TestMessageCatalogue::keysWithoutEntryShowUnchanged() {
    MessageCatalogue cn(u"zh-CN"_s);
    MessageCatalogue tw(u"zh-TW"_s);
    const QStringList texts =
        kPassThrough + QStringList{u"账号不存在"_s, u"server says: 设置 failed"_s, QString()};
    for (const QString& text : texts) {
        QVERIFY(!cn.hasKey(text));
        QCOMPARE(cn.t(text), text);
        QCOMPARE(tw.t(text), text);
    }
}

void TestMessageCatalogue::placeholdersFilledAfterTranslation() {
    MessageCatalogue tw(u"zh-TW"_s);
    const QString key = u"第一行第{col}列应为「{name}」，实际为「{actual}」"_s;
    QCOMPARE(tw.t(key, {{u"col"_s, u"3"_s}, {u"name"_s, u"周二"_s}, {u"actual"_s, u"星期二"_s}}),
             u"第一行第3列應為「周二」，實際為「星期二」"_s); // values are not translated
    QCOMPARE(tw.t(u"专注了{time}！"_s, {{u"time"_s, u"25分钟"_s}}), u"專注了25分钟！"_s);
    MessageCatalogue cn;
    QCOMPARE(cn.t(u"休息{time}"_s, {{u"time"_s, u"05:00"_s}}), u"休息05:00"_s);
    // A value holding a placeholder is not expanded again; unnamed ones stay.
    QCOMPARE(cn.t(u"第一行第{col}列应为「{name}」"_s, {{u"col"_s, u"{name}"_s}}),
             u"第一行第{name}列应为「{name}」"_s);
    // Without values the placeholders show as they are.
    QCOMPARE(tw.t(u"休息了{time}！"_s), u"休息了{time}！"_s);
    // Placeholders of a text without entry are filled too.
    QCOMPARE(cn.t(u"{a}+{b}"_s, {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}), u"1+2"_s);
}

void TestMessageCatalogue::laterFeatureKeysApart() {
    const QList<Entry> extra = {
        {u"允许运行此脚本吗？"_s, u"允許執行此指令碼嗎？"_s},
        {u"此闹钟来自服务端，要在这台电脑上运行以下命令："_s,
         u"此鬧鐘來自服務端，要在這台電腦上執行以下命令："_s},
        {u"允许"_s, u"允許"_s},
        {u"拒绝"_s, u"拒絕"_s},
        {u"验证码已失效，请重新获取"_s, u"驗證碼已失效，請重新獲取"_s},
        {u"验证码发送失败，请稍后再试"_s, u"驗證碼發送失敗，請稍後再試"_s},
        {u"记录不存在"_s, u"記錄不存在"_s},
        {u"服务暂时不可用，请稍后再试"_s, u"服務暫時不可用，請稍後再試"_s},
        {u"记录内容总量已达上限"_s, u"記錄內容總量已達上限"_s},
        {u"请求格式不正确"_s, u"請求格式不正確"_s},
        {u"登录成功"_s, u"登入成功"_s},
        {u"刷新"_s, u"重新整理"_s},
    };
    MessageCatalogue cn;
    MessageCatalogue tw(u"zh-TW"_s);
    for (const Entry& e : extra) {
        QVERIFY(MessageCatalogue::extraKeys().contains(e.key));
        QVERIFY(!MessageCatalogue::baseKeys().contains(e.key));
        QVERIFY(cn.hasKey(e.key));
        QCOMPARE(cn.t(e.key), e.key);
        QCOMPARE(tw.t(e.key), e.zhTW);
    }
    QCOMPARE(cn.keys().size(), MessageCatalogue::baseKeys().size() + MessageCatalogue::extraKeys().size());
    const QStringList all = cn.keys();
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size()); // no key twice
}

void TestMessageCatalogue::switchingLogsAndSignals() {
    MessageCatalogue catalogue;
    QCOMPARE(catalogue.language(), u"zh-CN"_s);
    QSignalSpy spy(&catalogue, &MessageCatalogue::languageChanged);
    QTest::ignoreMessage(QtInfoMsg, "[i18n] watch fired, lang: zh-TW zh-CN");
    QTest::ignoreMessage(QtInfoMsg, "[i18n] after set, locale: zh-TW");
    catalogue.setLanguage(u"zh-TW"_s);
    QCOMPARE(catalogue.language(), u"zh-TW"_s);
    QCOMPARE(catalogue.t(u"设置"_s), u"設定"_s); // at once
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), u"zh-TW"_s);
    QCOMPARE(catalogue.locale().script(), QLocale::TraditionalHanScript);

    {
        // Setting the language in force again says nothing at all.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { lines << message; });
        catalogue.setLanguage(u"zh-TW"_s);
        qInstallMessageHandler(previous);
        QCOMPARE(lines, QStringList());
    }
    QCOMPARE(spy.count(), 1); // nothing changed

    QTest::ignoreMessage(QtInfoMsg, "[i18n] watch fired, lang: zh-CN zh-TW");
    QTest::ignoreMessage(QtInfoMsg, "[i18n] after set, locale: zh-CN");
    catalogue.setLanguage(u"zh-CN"_s);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(catalogue.t(u"设置"_s), u"设置"_s);
    QCOMPARE(catalogue.locale().script(), QLocale::SimplifiedHanScript);
}

void TestMessageCatalogue::unknownLanguageFallsBack() {
    QTest::ignoreMessage(QtWarningMsg, "[i18n] unknown language en - using zh-CN");
    MessageCatalogue catalogue(u"en"_s);
    QCOMPARE(catalogue.language(), u"zh-CN"_s);
    catalogue.setLanguage(u"zh-TW"_s);
    QTest::ignoreMessage(QtWarningMsg, "[i18n] unknown language zh-HK - using zh-CN");
    catalogue.setLanguage(u"zh-HK"_s);
    QCOMPARE(catalogue.language(), u"zh-CN"_s);
    QCOMPARE(catalogue.t(u"登录"_s), u"登录"_s);
}

void TestMessageCatalogue::cataloguesAreIndependent() {
    // Each window's catalogue has its own translator; nothing is app-wide.
    MessageCatalogue main;
    MessageCatalogue popup;
    main.setLanguage(u"zh-TW"_s);
    QCOMPARE(main.t(u"闹钟"_s), u"鬧鐘"_s);
    QCOMPARE(popup.t(u"闹钟"_s), u"闹钟"_s);
    QCOMPARE(QCoreApplication::translate("Catalogue", "闹钟"), u"闹钟"_s);
}

void TestMessageCatalogue::qtOwnTextsFollowTheMainCatalogue() {
    const auto save = [] { return QCoreApplication::translate("QPlatformTheme", "Save"); };
    QCOMPARE(save(), u"Save"_s);
    {
        MessageCatalogue popup(u"zh-TW"_s); // a popup's catalogue leaves Qt alone
        QCOMPARE(save(), u"Save"_s);

        MessageCatalogue main;
        main.setInstallsQtTranslations(true);
        QCOMPARE(save(), u"保存"_s);
        main.setLanguage(u"zh-TW"_s);
        QCOMPARE(save(), u"儲存"_s);
        main.setLanguage(u"zh-CN"_s);
        QCOMPARE(save(), u"保存"_s);
        main.setInstallsQtTranslations(false);
        QCOMPARE(save(), u"Save"_s);
        main.setInstallsQtTranslations(true);
        QCOMPARE(save(), u"保存"_s);
    }
    QCOMPARE(save(), u"Save"_s); // removed with the catalogue
}

void TestMessageCatalogue::everyKeyTheCodeUsesIsInTheCatalogue() {
    // Scans the program's sources for catalogue lookups with a literal key.
    const QString root = qEnvironmentVariable("BRIMBELL_SOURCE_DIR");
    if (root.isEmpty())
        QSKIP("BRIMBELL_SOURCE_DIR is not set (run through ctest)");
    static const QRegularExpression call(
        uR"re((?:\.|->)t\(\s*(?:QStringLiteral\(\s*|QString::fromUtf8\(\s*)?u?"((?:[^"\\]|\\.)*)")re"_s);
    MessageCatalogue catalogue;
    QStringList unknown;
    int found = 0;
    for (const QString& folder : {u"ui"_s, u"app"_s}) {
        QDirIterator it(root + u'/' + folder, {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const QString key = m.next().captured(1);
                ++found;
                if (!catalogue.hasKey(key) && !kPassThrough.contains(key))
                    unknown << path.mid(root.size() + 1) + u": \""_s + key + u'"';
            }
        }
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u'\n')));
    qInfo("catalogue lookups checked: %d", found);
}

QTEST_GUILESS_MAIN(TestMessageCatalogue)
#include "tst_message_catalogue.moc"
