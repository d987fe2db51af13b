// SPDX-License-Identifier: MIT
#include "ui/service/token_store.h"

#include "ui/core/clock.h"
#include "ui/core/local_storage.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <qt6keychain/keychain.h>

namespace brimbell {

namespace {
const QString tokenKey = QStringLiteral("x-user-token");
const QString accountKey = QStringLiteral("loginAccount");
constexpr qsizetype maxAccountChars = 320;

bool acceptableAccount(const QString& account) {
    if (account.isEmpty() || account.size() > maxAccountChars)
        return false;
    for (QChar c : account) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

struct Entry {
    QString token;
    QString account;
};

// This version writes {"account":...,"token":...}; an older one wrote the
// bare token, which reads as a token of an unknown account.
Entry decodeEntry(const QString& text) {
    if (text.startsWith(QLatin1Char('{'))) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            const QJsonObject o = doc.object();
            Entry e;
            e.token = o.value(QLatin1String("token")).toString();
            const QString account = o.value(QLatin1String("account")).toString();
            if (acceptableAccount(account))
                e.account = account;
            return e;
        }
    }
    return Entry{text, {}};
}

QString encodeEntry(const QString& token, const QString& account) {
    QJsonObject o{{QStringLiteral("token"), token}};
    if (!account.isEmpty())
        o.insert(QStringLiteral("account"), account);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace

TokenStore::TokenStore(LocalStorage& storage, Clock& clock, const QString& service, QObject* parent)
    : QObject(parent), storage_(storage), clock_(clock), service_(service) {
    connect(&storage_, &LocalStorage::changed, this, &TokenStore::onStorageChanged);
}

TokenStore::~TokenStore() {
    if (loadLimitTimer_)
        clock_.cancel(loadLimitTimer_);
}

bool TokenStore::isAcceptable(const QString& token) {
    if (token.isEmpty() || token.size() > maxTokenBytes)
        return false;
    for (QChar c : token) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e)
            return false;
    }
    return true;
}

void TokenStore::load() {
    if (loading_ || loaded_)
        return;
    loading_ = true;
    auto* job = new QKeychain::ReadPasswordJob(service_, this);
    job->setAutoDelete(true);
    job->setKey(tokenKey);
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        if (loaded_)
            return;
        switch (job->error()) {
        case QKeychain::NoError:
        case QKeychain::EntryNotFound: {
            const std::optional<QString> local = storage_.get(tokenKey);
            if (local && isAcceptable(*local)) {
                // A copy left in local storage by a run without a credential
                // store is the newer one, with the account stored beside it:
                // move them over.
                const bool moveIt = !setBeforeLoad_;
                finishLoad(Backend::CredentialStore, *local, storage_.value(accountKey));
                if (moveIt)
                    writeToCredentialStore();
                return;
            }
            const Entry e = job->error() == QKeychain::NoError ? decodeEntry(job->textData()) : Entry{};
            if (isAcceptable(e.token))
                finishLoad(Backend::CredentialStore, e.token, e.account);
            else
                finishLoad(Backend::CredentialStore, {}, {});
            return;
        }
        default:
            useFallback(job->errorString());
            return;
        }
    });
    if (loadLimitMs_ > 0) {
        // A slow store (an unlock prompt, a busy session bus) may still hold
        // the token: requests keep waiting, this only says why.
        loadLimitTimer_ = clock_.schedule(
            loadLimitMs_,
            [this] {
                loadLimitTimer_ = 0;
                if (!loaded_)
                    qWarning().noquote() << "[login] the credential store has not answered within"
                                         << loadLimitMs_ << "ms; requests wait for it";
            },
            this);
    }
    job->start();
}

void TokenStore::useFallback(const QString& reason) {
    if (!warned_) {
        warned_ = true;
        qWarning().noquote()
            << "[login] no credential store answered, the access token is kept in local storage:" << reason;
    }
    if (!loaded_) {
        const std::optional<QString> local = storage_.get(tokenKey);
        const bool usable = local && isAcceptable(*local);
        finishLoad(Backend::LocalStorage, usable ? *local : QString(),
                   usable ? storage_.value(accountKey) : QString());
        return;
    }
    backend_ = Backend::LocalStorage;
    if (!token_.isEmpty())
        storage_.set(tokenKey, token_);
    adoptAccount();
}

void TokenStore::finishLoad(Backend backend, const QString& token, const QString& account) {
    if (loadLimitTimer_) {
        clock_.cancel(loadLimitTimer_);
        loadLimitTimer_ = 0;
    }
    backend_ = backend;
    loading_ = false;
    loaded_ = true;
    if (setBeforeLoad_) {
        // A token that arrived while the store was being read is the newest.
        if (backend_ == Backend::CredentialStore)
            writeToCredentialStore();
        else
            storage_.set(tokenKey, token_);
    } else {
        token_ = token;
        account_ = acceptableAccount(account) ? account : QString();
    }
    // Before anyone hears of the load: the answers to the waiting requests
    // are then cached under the token's account.
    adoptAccount();
    Q_EMIT loaded();
}

void TokenStore::adoptAccount() {
    if (token_.isEmpty())
        return;
    const QString local = storage_.value(accountKey);
    if (account_.isEmpty()) {
        // An entry from before the account was kept with the token: bind the
        // one local storage names.
        if (acceptableAccount(local)) {
            account_ = local;
            if (backend_ == Backend::CredentialStore)
                writeToCredentialStore();
        }
        return;
    }
    if (local != account_) {
        qInfo().noquote()
            << "[login] local storage named another account than the stored token's; using the token's";
        storage_.set(accountKey, account_);
    }
}

void TokenStore::onStorageChanged(const QString& key) {
    // A login stores its account right after its answer delivered the token.
    if (key != accountKey || token_.isEmpty())
        return;
    const QString account = storage_.value(accountKey);
    if (!acceptableAccount(account) || account == account_)
        return;
    account_ = account;
    if (loaded_ && backend_ == Backend::CredentialStore)
        writeToCredentialStore();
}

bool TokenStore::setToken(const QString& token) {
    if (!isAcceptable(token))
        return false;
    if (loaded_ && token == token_)
        return true;
    token_ = token;
    if (!loaded_) {
        setBeforeLoad_ = true;
        return true;
    }
    if (backend_ == Backend::CredentialStore)
        writeToCredentialStore();
    else
        storage_.set(tokenKey, token);
    return true;
}

void TokenStore::writeToCredentialStore() {
    // One write in a later turn carries whatever token and account are held
    // then, so a login's token and its account reach the store together.
    if (writeQueued_)
        return;
    writeQueued_ = true;
    ++writesInFlight_;
    QMetaObject::invokeMethod(
        this,
        [this] {
            writeQueued_ = false;
            --writesInFlight_;
            writeNow();
        },
        Qt::QueuedConnection);
}

void TokenStore::writeNow() {
    if (backend_ != Backend::CredentialStore || token_.isEmpty()) {
        Q_EMIT writeFinished();
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(service_, this);
    job->setAutoDelete(true);
    job->setKey(tokenKey);
    job->setTextData(encodeEntry(token_, account_));
    ++writesInFlight_;
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        --writesInFlight_;
        if (job->error() != QKeychain::NoError) {
            useFallback(job->errorString());
        } else if (backend_ == Backend::CredentialStore && storage_.get(tokenKey)) {
            // No clear-text copy stays behind once the store holds the token.
            storage_.remove(tokenKey);
        }
        Q_EMIT writeFinished();
    });
    job->start();
}

} // namespace brimbell
