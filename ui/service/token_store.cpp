// SPDX-License-Identifier: MIT
#include "ui/service/token_store.h"

#include "ui/core/clock.h"
#include "ui/core/local_storage.h"

#include <QDebug>
#include <qt6keychain/keychain.h>

namespace brimbell {

namespace {
const QString kTokenKey = QStringLiteral("x-user-token");
} // namespace

TokenStore::TokenStore(LocalStorage& storage, Clock& clock, const QString& service, QObject* parent)
    : QObject(parent), storage_(storage), clock_(clock), service_(service) {}

TokenStore::~TokenStore() {
    if (loadLimitTimer_)
        clock_.cancel(loadLimitTimer_);
}

bool TokenStore::isAcceptable(const QString& token) {
    if (token.isEmpty() || token.size() > kMaxTokenBytes)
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
    job->setKey(kTokenKey);
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        const bool answered = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        if (loaded_) {
            // The wait limit chose local storage, but the store answered after all
            // (an unlock prompt can take a while): keep the token there from now on.
            if (!answered || backend_ == Backend::CredentialStore)
                return;
            backend_ = Backend::CredentialStore;
            const QString stored = job->error() == QKeychain::NoError ? job->textData() : QString();
            if (!token_.isEmpty())
                writeToCredentialStore(token_);
            else if (isAcceptable(stored))
                token_ = stored;
            return;
        }
        const std::optional<QString> local = storage_.get(kTokenKey);
        const bool localUsable = local && isAcceptable(*local);
        switch (job->error()) {
        case QKeychain::NoError:
        case QKeychain::EntryNotFound: {
            if (localUsable) {
                // A copy left in local storage by a run without a credential
                // store is the newer one: move it over.
                finishLoad(Backend::CredentialStore, *local);
                if (!setBeforeLoad_)
                    migrateFromLocalStorage(*local);
                return;
            }
            const QString stored = job->error() == QKeychain::NoError ? job->textData() : QString();
            finishLoad(Backend::CredentialStore, isAcceptable(stored) ? stored : QString());
            return;
        }
        default:
            useFallback(job->errorString());
            return;
        }
    });
    if (loadLimitMs_ > 0) {
        loadLimitTimer_ = clock_.schedule(
            loadLimitMs_,
            [this] {
                loadLimitTimer_ = 0;
                if (!loaded_)
                    useFallback(QStringLiteral("no answer within %1 ms").arg(loadLimitMs_));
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
        const std::optional<QString> local = storage_.get(kTokenKey);
        finishLoad(Backend::LocalStorage, local && isAcceptable(*local) ? *local : QString());
        return;
    }
    backend_ = Backend::LocalStorage;
    if (!token_.isEmpty())
        storage_.set(kTokenKey, token_);
}

void TokenStore::finishLoad(Backend backend, const QString& token) {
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
            writeToCredentialStore(token_);
        else
            storage_.set(kTokenKey, token_);
    } else {
        token_ = token;
    }
    Q_EMIT loaded();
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
        writeToCredentialStore(token);
    else
        storage_.set(kTokenKey, token);
    return true;
}

void TokenStore::migrateFromLocalStorage(const QString& token) {
    writeToCredentialStore(token);
}

void TokenStore::writeToCredentialStore(const QString& token) {
    auto* job = new QKeychain::WritePasswordJob(service_, this);
    job->setAutoDelete(true);
    job->setKey(kTokenKey);
    job->setTextData(token);
    ++writesInFlight_;
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        --writesInFlight_;
        if (job->error() != QKeychain::NoError) {
            useFallback(job->errorString());
        } else if (backend_ == Backend::CredentialStore && storage_.get(kTokenKey)) {
            // No clear-text copy stays behind once the store holds the token.
            storage_.remove(kTokenKey);
        }
        Q_EMIT writeFinished();
    });
    job->start();
}

} // namespace brimbell
