/*
 * Runs a simulated VPN connection as a state machine on one executor, the engine. Public calls
 * post work there; an attempt then goes from startAttempt through resolved, dial, beginDial and
 * dialFinished to connected or failAttempt, and closeSession returns it to idle. The session,
 * phase and last properties belong to the engine, while mutex_ guards what other threads read or
 * set: handlers, credential, configuration and the published status. Delayed work carries a
 * session id and is dropped when that session is over. On a change of state, the new status is
 * published before handlers and delegate hear of it.
 */
#include "frameworks/ZephSDK/ZephManager.h"

#include "frameworks/ZephCore/LatencyOrdering.h"
#include "frameworks/ZephCore/ZephSmartConnectTag.h"
#include "frameworks/ZephSDK/DialPlan.h"
#include "frameworks/ZephSDK/ZephVPNError.h"
#include "platform/crypto/Crypto.h"
#include "platform/dispatch/SerialQueue.h"

#include <utility>

namespace zephsdk {

namespace {

// Guards the shared manager and the settings it will be created with. Where both locks are needed,
// this one is taken before the manager's mutex_; the opposite order could deadlock.
std::mutex sharedMutex;
std::shared_ptr<ZephManager> sharedManager;
ZephEngineSettings sharedSettings;

// Keeps the fraction: 1,250 ms gives 1.25.
double secondsBetween(platform::SteadyClock::time_point from,
                      platform::SteadyClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::shared_ptr<zephcore::ZephProtocol> protocolNamed(const std::string& name) {
    auto protocol = std::make_shared<zephcore::ZephProtocol>();
    protocol->protocol = name;
    protocol->name = name;
    return protocol;
}

// Takes the dialFailed error and replaces its code with the one the dial reported, so the delegate
// sees the specific failure.
platform::Error dialError(std::int64_t code) {
    auto error = makeError(ZephVPNError::dialFailed);
    error.code = code;
    return error;
}

} // namespace

std::shared_ptr<ZephManager> ZephManager::sharedInstanceWithZephConfiguration(
    std::shared_ptr<zephcore::ZephConfiguration> configuration) {
    // Held through creation, so two threads asking at once cannot make two managers.
    std::lock_guard lock(sharedMutex);
    if (!sharedManager) {
        sharedManager = create(std::move(configuration), sharedSettings);
    } else {
        // An existing manager keeps its settings and session; the new configuration counts from
        // the next check that reads it, such as the secret key check of the next attempt.
        std::lock_guard managerLock(sharedManager->mutex_);
        sharedManager->configuration_ = std::move(configuration);
    }
    return sharedManager;
}

// Null before the first creation and again after shutdownSharedInstance.
std::shared_ptr<ZephManager> ZephManager::sharedInstance() {
    std::lock_guard lock(sharedMutex);
    return sharedManager;
}

void ZephManager::shutdownSharedInstance() {
    std::shared_ptr<ZephManager> manager;
    {
        // The lock covers just the hand-over. Stopping the queue waits for a running callback, and
        // a callback that calls sharedInstance() would wait for this same lock.
        std::lock_guard lock(sharedMutex);
        manager = std::move(sharedManager);
        sharedManager = nullptr;
    }
    shutdown(std::move(manager));
}

void ZephManager::shutdown(std::shared_ptr<ZephManager> manager) {
    if (!manager)
        return;
    // A callback running on the engine thread holds the manager until it returns, and the
    // thread would run on while the host exits, ending the manager there: the engine's own queue
    // is stopped here, after that callback.
    const auto queue = manager->ownQueue_;
    manager.reset();
    if (queue)
        queue->stop();
}

// Counts for the next shared manager to be created; one that already exists keeps the settings it
// was given.
void ZephManager::setSharedInstanceSettings(ZephEngineSettings settings) {
    std::lock_guard lock(sharedMutex);
    sharedSettings = std::move(settings);
}

std::shared_ptr<ZephManager>
ZephManager::create(std::shared_ptr<zephcore::ZephConfiguration> configuration,
                    ZephEngineSettings settings) {
    // Creation takes two steps because weak_from_this() gives nothing usable inside a constructor,
    // and start() needs it for its callbacks.
    auto manager =
        std::make_shared<ZephManager>(Key{}, std::move(configuration), std::move(settings));
    manager->start();
    return manager;
}

// The executor is either the one in the settings or a serial queue made here. The initialisers
// read settings_ and then ownQueue_, so the members must stay declared in that order.
ZephManager::ZephManager(Key, std::shared_ptr<zephcore::ZephConfiguration> configuration,
                         ZephEngineSettings settings)
    : settings_(std::move(settings)),
      ownQueue_(settings_.executor ? nullptr : std::make_shared<platform::SerialQueue>("ZephSDK")),
      executor_(settings_.executor ? settings_.executor : ownQueue_),
      configuration_(std::move(configuration)) {}

// Work still queued holds a weak pointer and does nothing once the manager is gone; the listener
// and timers are stopped so they do not go on firing for it.
ZephManager::~ZephManager() {
    control_->network()->stopListening();
    if (session_)
        for (const auto& timer : session_->timers)
            timer->invalidate();
}

void ZephManager::start() {
    // The latency ordering is shared by the whole process, so the manager created last with a
    // source decides which one is used.
    if (settings_.latencySource)
        zephcore::LatencyOrdering::shared().setSource(settings_.latencySource);
    std::weak_ptr<ZephManager> weak = weak_from_this();
    // A weak pointer, since a strong one in the listener would keep the manager alive and its
    // destructor, which stops the listening, would not run.
    control_->network()->startListening(executor_, [weak](platform::ReachabilityStatus status) {
        if (auto self = weak.lock())
            self->networkChanged(status);
    });
    // There is no session yet, so this timer is not tied to one and a connect or disconnect does
    // not cancel it.
    afterDelay(settings_.initializationDelay, [](ZephManager& self) {
        self.initialized_ = true;
        self.tellInitialized();
    });
}

// Queues work for the engine without keeping the manager alive. The strong pointer is taken when
// the work runs and lasts until it returns; if the manager has gone by then, the work is dropped
// and the caller's blocks inside it are not called.
void ZephManager::onEngine(std::function<void(ZephManager&)> work) {
    executor_->post([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock())
            work(*self);
    });
}

// Like onEngine, but later. With a session open, the timer joins it and is invalidated when the
// session closes. Because it touches session_, call it on the engine once the manager has started.
void ZephManager::afterDelay(platform::SteadyClock::duration delay,
                             std::function<void(ZephManager&)> work) {
    auto timer = executor_->postAfter(delay, [weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock())
            work(*self);
    });
    if (session_)
        session_->timers.push_back(std::move(timer));
}

// Tells work begun for an earlier session from work for the present one. Invalidating a timer does
// not recall a lookup or go-ahead already under way, so late arrivals compare their id here.
bool ZephManager::isCurrent(std::uint64_t id) const {
    return session_ && session_->id == id;
}

// Shared state.

void ZephManager::setDelegate(std::weak_ptr<ZephManagerDelegate> delegate) {
    {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
    }
    // A delegate set after initialisation is told through this task; one set earlier is told when
    // the initialisation delay ends. Checking on the engine keeps initialized_ free of locking.
    onEngine([](ZephManager& self) {
        if (self.initialized_)
            self.tellInitialized();
    });
}

void ZephManager::setStateDidChangedHandler(StateDidChangedHandler handler) {
    std::lock_guard lock(mutex_);
    stateHandler_ = std::move(handler);
}

void ZephManager::setOnPacketsTransmitted(PacketsTransmittedHandler handler) {
    std::lock_guard lock(mutex_);
    packetsHandler_ = std::move(handler);
}

void ZephManager::setWillDialHandler(WillDialHandler handler) {
    std::lock_guard lock(mutex_);
    willDialHandler_ = std::move(handler);
}

// Hands out a constant snapshot. A later publish swaps the pointer and leaves this object as it
// was, so the caller can read it without a lock.
std::shared_ptr<const ZephConnectionDetails> ZephManager::zephConnectionDetails() const {
    std::lock_guard lock(mutex_);
    return details_;
}

void ZephManager::setOnDemandConfiguration(
    std::shared_ptr<ZephOnDemandConfiguration> configuration) {
    std::lock_guard lock(mutex_);
    onDemandConfiguration_ = std::move(configuration);
}

std::shared_ptr<ZephOnDemandConfiguration> ZephManager::onDemandConfiguration() const {
    std::lock_guard lock(mutex_);
    return onDemandConfiguration_;
}

void ZephManager::setDoCheckInternetConnectivity(bool check) {
    std::lock_guard lock(mutex_);
    checkInternet_ = check;
}

bool ZephManager::doCheckInternetConnectivity() const {
    std::lock_guard lock(mutex_);
    return checkInternet_;
}

void ZephManager::setZephCredential(std::shared_ptr<ZephCredential> credential) {
    std::optional<std::string> account;
    // The key is worked out before the credential is moved away below. No credential, or one
    // without a user name, means no account.
    if (credential && !credential->username().empty())
        account = LastConnectionStore::accountKey(credential->username());
    {
        std::lock_guard lock(mutex_);
        credential_ = std::move(credential);
    }
    // Queued after the credential is stored, so a connect called next from the same thread finds
    // both the new credential and the new account when it reaches a serial engine.
    onEngine([account = std::move(account)](ZephManager& self) { self.accountChanged(account); });
}

std::shared_ptr<ZephCredential> ZephManager::zephCredential() const {
    std::lock_guard lock(mutex_);
    return credential_;
}

ZephVPNState ZephManager::getCurrentVPNStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<std::chrono::system_clock::time_point> ZephManager::getConnectedTime() const {
    std::lock_guard lock(mutex_);
    return connectedTime_;
}

// The three values change under one lock, so no reader meets a new status beside old details
// during the swap. Callers publish before they report, so a handler that asks for the status gets
// the one it was just told of, reconnecting and reasserting aside.
void ZephManager::publish(ZephVPNState status, std::shared_ptr<const ZephConnectionDetails> details,
                          std::optional<std::chrono::system_clock::time_point> connectedTime) {
    std::lock_guard lock(mutex_);
    status_ = status;
    details_ = std::move(details);
    connectedTime_ = connectedTime;
}

void ZephManager::reportState(ZephVPNState state) {
    // The handler is copied and called with the lock released, because it may call getters or
    // setters that take mutex_. It runs on the engine, so a slow handler delays the timers and
    // dials behind it.
    StateDidChangedHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = stateHandler_;
    }
    if (handler)
        handler(state);
}

// Holds the delegate strongly for the length of the call, so it cannot be destroyed halfway
// through. With no delegate left, the event is lost rather than kept for the next one.
void ZephManager::tell(const std::function<void(ZephManagerDelegate&)>& call) {
    std::shared_ptr<ZephManagerDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
    }
    if (delegate)
        call(*delegate);
}

void ZephManager::tellInitialized() {
    std::shared_ptr<ZephManagerDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
    }
    // Neither side ordering before the other means both share one owner. Comparing owners instead
    // of addresses keeps a new delegate at a reused address from passing for the old one.
    const bool alreadyTold =
        !toldInitialized_.owner_before(delegate) && !delegate.owner_before(toldInitialized_);
    if (!delegate || alreadyTold)
        return;
    // Remembered so that setting the same delegate again does not repeat the callback. Switching
    // from A to B and back to A does tell A again, as just the latest is remembered.
    toldInitialized_ = delegate;
    delegate->zephManagerDidInitialized(*this);
}

// Connecting.

void ZephManager::connectWithProperties(std::shared_ptr<ZephProperties> properties,
                                        Completion completion, ErrorBlock errorBlock) {
    // The engine keeps its own copy: the caller may change the object afterwards.
    std::shared_ptr<const ZephProperties> copy =
        properties ? std::make_shared<ZephProperties>(*properties) : nullptr;
    // Read on the caller's thread, so the attempt uses the setting as it was at the call, even if
    // it changes before the engine gets there.
    const bool check = doCheckInternetConnectivity();
    onEngine([copy, check, completion = std::move(completion),
              errorBlock = std::move(errorBlock)](ZephManager& self) {
        self.startAttempt(copy, false, check, completion, errorBlock);
    });
}

// Answers from a mirrored flag, since lastProperties_ itself belongs to the engine and may not be
// read from other threads.
bool ZephManager::hasLastConnection() const {
    std::lock_guard lock(mutex_);
    return hasLastConnection_;
}

// Built anew for each use because the configuration can be replaced at any time. No configuration,
// or one that does not ask for persistence, gives no store, and the last connection then lives in
// memory alone.
std::optional<LastConnectionStore> ZephManager::lastConnectionStore() const {
    {
        std::lock_guard lock(mutex_);
        if (!configuration_ || !configuration_->persistVPNDetails)
            return std::nullopt;
    }
    return LastConnectionStore(settings_.lastConnectionFile.empty()
                                   ? LastConnectionStore::defaultFile()
                                   : settings_.lastConnectionFile);
}

// Keeps the flag behind hasLastConnection() in step with the engine's pointer; assigning
// lastProperties_ directly would let the two drift apart.
void ZephManager::setLastProperties(std::shared_ptr<const ZephProperties> properties) {
    lastProperties_ = std::move(properties);
    std::lock_guard lock(mutex_);
    hasLastConnection_ = lastProperties_ != nullptr;
}

void ZephManager::accountChanged(std::optional<std::string> account) {
    // The same user name again, perhaps with a new password, keeps the last connection.
    if (account == account_)
        return;
    account_ = std::move(account);
    const auto store = lastConnectionStore();
    // Another account's last connection, in memory or in the file, is not this one's to dial.
    std::shared_ptr<const ZephProperties> kept;
    if (store && account_)
        kept = store->load(*account_);
    // When the file holds nothing for the new account, it is cleared. After a change from account
    // A to B with nothing stored for B, going back to A therefore finds no last connection either.
    // Signing out clears it too.
    if (store && !kept)
        store->clear();
    setLastProperties(std::move(kept));
}

void ZephManager::reconnectVPN() {
    // As in connectWithProperties, the setting is taken at the time of the call.
    const bool check = doCheckInternetConnectivity();
    onEngine([check](ZephManager& self) {
        // The last connection goes with the account's credentials: without it, a set-up that
        // refuses every dial is what stands in the way.
        if (!self.lastProperties_) {
            const auto error =
                self.setUpRefusal().value_or(makeError(ZephVPNError::noLastConnection));
            self.tell(
                [&](ZephManagerDelegate& d) { d.zephManagerDialErrorReceived(error, nullptr); });
            return;
        }
        self.startAttempt(self.lastProperties_, true, check, nullptr, nullptr);
    });
}

// Checks what any dial needs, the secret key first: with both the key and the credentials missing,
// the caller hears about the key. The pointers are copied under the lock and examined outside it.
std::optional<platform::Error> ZephManager::setUpRefusal() const {
    std::shared_ptr<zephcore::ZephConfiguration> configuration;
    std::shared_ptr<ZephCredential> credential;
    {
        std::lock_guard lock(mutex_);
        configuration = configuration_;
        credential = credential_;
    }
    if (!configuration || !configuration->secretKey || configuration->secretKey->empty())
        return makeError(ZephVPNError::secretKeyRequired);
    if (!credential || !credential->isComplete())
        return makeError(ZephVPNError::credentialsRequired);
    return std::nullopt;
}

// Adds the choice of protocols to the set-up check. The last protocol that connected is passed to
// the plan, and the output list is written just on success.
std::optional<platform::Error> ZephManager::refusal(const ZephProperties& properties,
                                                    std::vector<std::string>& protocols) const {
    if (auto error = setUpRefusal())
        return error;
    auto plan =
        DialPlan::protocolsToDial(properties, settings_.protocolOrder, lastSuccessfulProtocol_);
    if (!plan)
        return makeError(ZephVPNError::unsupportedProtocol);
    protocols = std::move(*plan);
    return std::nullopt;
}

void ZephManager::startAttempt(std::shared_ptr<const ZephProperties> properties, bool reconnect,
                               bool checkInternet, Completion completion, ErrorBlock errorBlock) {
    // A refusal goes to the error block if there is one, otherwise to the delegate, not to both.
    // The details are null because no session was opened for this attempt.
    auto refuse = [&](platform::Error error) {
        if (errorBlock)
            errorBlock(std::move(error));
        else
            tell([&](ZephManagerDelegate& d) { d.zephManagerDialErrorReceived(error, nullptr); });
    };
    // A second connect does not replace an attempt under way; that one must finish or be cancelled
    // first.
    if (phase_ == Phase::connecting)
        return refuse(makeError(ZephVPNError::connectionInProgress));
    if (!properties)
        return refuse(makeError(ZephVPNError::invalidProperties));
    std::vector<std::string> protocols;
    // Checked before the present connection is touched, so a refused connect leaves an established
    // tunnel up.
    if (auto error = refusal(*properties, protocols))
        return refuse(std::move(*error));

    // The old session ends in full, with its disconnected report, before the new one is announced.
    // A disconnect still waiting for its delay is completed at once, and its timer goes with the
    // closed session.
    if (phase_ == Phase::connected)
        endConnection({ZephDisconnectionType::connectionOverConnection, true, false});
    else if (phase_ == Phase::disconnecting)
        endConnection({});

    // Compares pointers, not contents. A reconnect passes lastProperties_ itself and skips the
    // write, while a connect brings a fresh copy and is stored. This happens before the outcome is
    // known, so a failed connection can still be retried with reconnectVPN.
    if (properties != lastProperties_) {
        setLastProperties(properties);
        if (const auto store = lastConnectionStore(); store && account_)
            store->save(*account_, *properties);
    }
    Session session;
    // A new id makes callbacks of earlier sessions fail isCurrent.
    session.id = ++nextSessionId_;
    session.properties = properties;
    session.checkInternet = checkInternet;
    session.sessionId = platform::crypto::randomUuid();
    session.method = connectionMethod(*properties);
    session.protocols = std::move(protocols);
    // The start for the find, connect and elapsed times in the details.
    session.requestedAt = executor_->now();
    session_ = std::move(session);
    phase_ = Phase::connecting;

    // Must follow the assignment of session_, as details() returns an empty object without one.
    auto current = details();
    publish(ZephVPNState::connecting, current, std::nullopt);
    // The completion means the attempt was accepted and hands over its session id; it does not
    // mean the tunnel is up.
    if (completion)
        completion(session_->sessionId);
    // The handler can hear reconnecting here, while getCurrentVPNStatus() answers connecting for
    // both cases.
    reportState(reconnect ? ZephVPNState::reconnecting : ZephVPNState::connecting);
    tell([&](ZephManagerDelegate& d) { d.zephManagerDidConnecting(current); });

    const std::uint64_t id = session_->id;
    afterDelay(settings_.findServerDelay, [id](ZephManager& self) {
        if (!self.isCurrent(id))
            return;
        std::weak_ptr<ZephManager> weak = self.weak_from_this();
        // The lookup may answer later or on another thread, so its result is posted back to the
        // engine together with the session id.
        resolveTarget(
            self.session_->properties, self.settings_.resolver,
            [weak, id](std::optional<ResolvedTarget> target, std::optional<platform::Error> error) {
                if (auto manager = weak.lock())
                    manager->onEngine([id, target = std::move(target), error = std::move(error)](
                                          ZephManager& self) { self.resolved(id, target, error); });
            });
    });
}

void ZephManager::resolved(std::uint64_t id, std::optional<ResolvedTarget> target,
                           std::optional<platform::Error> error) {
    // A lookup that answers after a cancel, or after a newer attempt began, ends here.
    if (!isCurrent(id) || phase_ != Phase::connecting)
        return;
    if (!target)
        return failAttempt(error.value_or(makeError(ZephVPNError::locationNotFound)));
    // A dedicated host may be given another address to dial. Just serverIp changes; the server
    // address and other target fields stay as resolved.
    if (session_->properties->dedicatedHostName())
        if (auto other = control_->dedicatedSessionAddress())
            target->serverIp = *other;
    session_->target = std::move(target);
    // Includes the wait before the lookup: with the default 250 ms delay and a 50 ms lookup, 0.3
    // seconds.
    session_->findSeconds = secondsBetween(session_->requestedAt, executor_->now());
    dial();
}

void ZephManager::dial() {
    // Counted before the details are made, so connectionAttempts includes this dial.
    ++session_->dials;
    publish(ZephVPNState::connecting, details(), std::nullopt);
    WillDialHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = willDialHandler_;
    }
    // Without a handler the dial begins at once. With one, it waits for the go-ahead passed to the
    // handler; nothing here times that wait out, so until then the attempt stays connecting unless
    // it is cancelled.
    if (!handler)
        return beginDial();
    session_->awaitingDial = true;
    const auto endpoint =
        ZephEndpoint::forProtocol(session_->protocols[session_->protocolIndex],
                                  session_->target->serverIp, settings_.tunnelInterface);
    // The go-ahead may be called from another thread, more than once, or after the session has
    // ended. It carries the session id and dial number so that dialAllowed can sort these cases
    // out.
    handler(endpoint, [weak = weak_from_this(), id = session_->id, dials = session_->dials] {
        if (auto self = weak.lock())
            self->onEngine([id, dials](ZephManager& self) { self.dialAllowed(id, dials); });
    });
}

void ZephManager::dialAllowed(std::uint64_t id, std::int32_t dials) {
    // The dial number stops a late go-ahead for dial 1 from starting dial 2 of the same session.
    // The flag is cleared as it is read, so calling the go-ahead twice starts one dial.
    if (!isCurrent(id) || phase_ != Phase::connecting || session_->dials != dials ||
        !std::exchange(session_->awaitingDial, false))
        return;
    beginDial();
}

void ZephManager::beginDial() {
    // Asked for once the dial may really begin, so a dial cancelled while waiting for its go-ahead
    // takes no script. A script without a delay uses dialDelay, and one without a failure code
    // succeeds.
    const auto script = control_->takeDialScript();
    const auto delay = script && script->delay ? *script->delay : settings_.dialDelay;
    const auto failure = script ? script->failureCode : std::nullopt;
    afterDelay(delay,
               [id = session_->id, failure](ZephManager& self) { self.dialFinished(id, failure); });
}

void ZephManager::dialFinished(std::uint64_t id, std::optional<std::int64_t> failureCode) {
    if (!isCurrent(id) || phase_ != Phase::connecting)
        return;
    if (!failureCode)
        return connected();
    auto error = dialError(*failureCode);
    // Adding one avoids subtracting from an unsigned size. With four protocols, a failure at index
    // 2 moves on to index 3, and a failure at index 3 ends the attempt.
    if (session_->protocolIndex + 1 >= session_->protocols.size())
        return failAttempt(std::move(error));
    // Taken before the index moves, so the delegate is told about the protocol that failed, not
    // the next one.
    auto failed = details();
    ++session_->protocolIndex;
    tell([&](ZephManagerDelegate& d) { d.zephManagerOnRedialing(failed, error); });
    // Heard by the handler alone; the published status stays connecting during the fallback.
    reportState(ZephVPNState::reasserting);
    dial();
}

void ZephManager::connected() {
    phase_ = Phase::connected;
    // The reference must outlast the callbacks below. It does as long as the executor queues
    // posted work instead of running it inline, since a disconnect called from a callback then
    // waits its turn.
    Session& session = *session_;
    session.connectSeconds = secondsBetween(session.requestedAt, executor_->now());
    // Offered to DialPlan for later attempts.
    lastSuccessfulProtocol_ = session.protocols[session.protocolIndex];
    auto current = details();
    // The connected time is wall-clock time for display; the durations use the executor's clock,
    // which setting the system time does not disturb.
    publish(ZephVPNState::connected, current, std::chrono::system_clock::now());
    reportState(ZephVPNState::connected);
    tell([&](ZephManagerDelegate& d) { d.zephManagerDidConnect(current); });

    const std::uint64_t id = session.id;
    // Kept with the session so that disconnecting or closing stops the byte reports.
    session.timers.push_back(
        executor_->scheduleRepeating(settings_.packetsInterval, [weak = weak_from_this(), id] {
            if (auto self = weak.lock())
                self->sendPackets(id);
        }));
    // A scripted drop ends the connection after its delay, marked as neither manual nor cancelled.
    // Should the user disconnect first, the timer is invalidated and the phase check holds back
    // one already firing.
    if (auto drop = control_->takeDrop())
        afterDelay(*drop, [id](ZephManager& self) {
            if (self.isCurrent(id) && self.phase_ == Phase::connected)
                self.endConnection({ZephDisconnectionType::dropped, false, false});
        });
    // networkChanged reports a loss while connected, so a network that was already down before the
    // tunnel came up has to be reported here.
    if (session.checkInternet && network_ == platform::ReachabilityStatus::NotReachable)
        tell(
            [&](ZephManagerDelegate& d) { d.zephManagerOnUnableToAccessInternet(*this, current); });
}

void ZephManager::failAttempt(platform::Error error) {
    // Taken while the session is still open; afterwards the protocol, server and attempt count
    // would be gone.
    auto failed = details();
    closeSession();
    publish(ZephVPNState::disconnected, failed, std::nullopt);
    reportState(ZephVPNState::disconnected);
    // A failed attempt produces just the error callback, without a disconnected one, unlike a
    // cancelled attempt.
    tell([&](ZephManagerDelegate& d) { d.zephManagerDialErrorReceived(error, failed); });
}

void ZephManager::cancelAttempt() {
    // Sets the type, manual and cancelled, in that order.
    const Ending ending{ZephDisconnectionType::user, true, true};
    auto cancelled = details(&ending);
    closeSession();
    publish(ZephVPNState::disconnected, cancelled, std::nullopt);
    reportState(ZephVPNState::disconnected);
    // The delegate gets two callbacks for a cancel, the error first and then the disconnection,
    // both with the same details.
    tell([&](ZephManagerDelegate& d) {
        d.zephManagerDialErrorReceived(makeError(ZephVPNError::cancelledByUser), cancelled);
    });
    tell([&](ZephManagerDelegate& d) { d.zephManagerDidDisconnect(cancelled); });
}

// Ending.

void ZephManager::cancelVPN() {
    // Acts on an attempt under way and leaves an established connection alone. The phase is
    // checked on the engine, so a tunnel that comes up before this task runs stays up.
    onEngine([](ZephManager& self) {
        if (self.phase_ == Phase::connecting)
            self.cancelAttempt();
    });
}

void ZephManager::disconnectVPN() {
    // Before the tunnel is up this amounts to a cancel. When idle or already disconnecting it does
    // nothing, so repeated calls cause no extra reports.
    onEngine([](ZephManager& self) {
        if (self.phase_ == Phase::connecting)
            self.cancelAttempt();
        else if (self.phase_ == Phase::connected)
            self.beginDisconnect();
    });
}

void ZephManager::beginDisconnect() {
    phase_ = Phase::disconnecting;
    // Stops the byte reports and any scripted drop before the wait begins. The list is emptied
    // first because afterDelay then adds the disconnect timer to it.
    for (const auto& timer : session_->timers)
        timer->invalidate();
    session_->timers.clear();
    {
        std::lock_guard lock(mutex_);
        // Just the status changes here: the details and connected time of the connection stay
        // readable until endConnection publishes the final ones.
        status_ = ZephVPNState::disconnecting;
    }
    reportState(ZephVPNState::disconnecting);
    // A connect during this delay ends the session itself, and the checks then keep this task from
    // ending the new one.
    afterDelay(settings_.disconnectDelay, [id = session_->id](ZephManager& self) {
        if (self.isCurrent(id) && self.phase_ == Phase::disconnecting)
            self.endConnection({});
    });
}

void ZephManager::endConnection(Ending ending) {
    // Built before closeSession, which discards the session the details are read from.
    auto ended = details(&ending);
    closeSession();
    publish(ZephVPNState::disconnected, ended, std::nullopt);
    reportState(ZephVPNState::disconnected);
    tell([&](ZephManagerDelegate& d) { d.zephManagerDidDisconnect(ended); });
}

// Invalidates the timers before the session that lists them is destroyed. It works without a
// session too, and reports nothing: callers publish and report afterwards.
void ZephManager::closeSession() {
    if (session_)
        for (const auto& timer : session_->timers)
            timer->invalidate();
    session_.reset();
    phase_ = Phase::idle;
}

// While connected.

void ZephManager::sendPackets(std::uint64_t id) {
    if (!isCurrent(id) || phase_ != Phase::connected)
        return;
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(settings_.packetsInterval).count();
    // Adds one interval's worth by the nominal interval, not the time that really passed: 180,000
    // bytes per second at 250 ms adds 45,000. Multiplying before dividing keeps the fraction of a
    // second; an interval under 1 ms would count as 0 and add nothing.
    session_->bytesIn += settings_.bytesInPerSecond * std::uint64_t(milliseconds) / 1000;
    session_->bytesOut += settings_.bytesOutPerSecond * std::uint64_t(milliseconds) / 1000;
    PacketsTransmittedHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = packetsHandler_;
    }
    // The handler gets running totals for the session, not the amount since the last call.
    if (handler)
        handler(session_->bytesIn, session_->bytesOut);
}

void ZephManager::networkChanged(platform::ReachabilityStatus status) {
    // Reacts to the change to unreachable, so repeated reports of the same outage tell the
    // delegate once.
    const bool wentDown = status == platform::ReachabilityStatus::NotReachable &&
                          network_ != platform::ReachabilityStatus::NotReachable;
    // Recorded in every phase, because connected() reads it when a tunnel comes up.
    network_ = status;
    // Losing the network raises the warning but does not end the connection.
    if (wentDown && phase_ == Phase::connected && session_->checkInternet) {
        auto current = details();
        tell(
            [&](ZephManagerDelegate& d) { d.zephManagerOnUnableToAccessInternet(*this, current); });
    }
}

void ZephManager::getConnectedLocation(LocationBlock success, ErrorBlock errorBlock) {
    onEngine([success = std::move(success), errorBlock = std::move(errorBlock)](ZephManager& self) {
        // While disconnecting, the answer is already notConnected, although the session still
        // exists. The blocks run on the engine.
        if (self.phase_ == Phase::connected && self.session_->target) {
            if (success)
                success(self.session_->target->location());
        } else if (errorBlock) {
            errorBlock(makeError(ZephVPNError::notConnected));
        }
    });
}

void ZephManager::getRecommendedLocation(LocationBlock success, ErrorBlock errorBlock) {
    onEngine([success = std::move(success), errorBlock = std::move(errorBlock)](ZephManager& self) {
        // A scripted recommendation takes the place of the lookup, and an error in it wins over a
        // location.
        if (auto scripted = self.control_->recommendedLocation()) {
            if (scripted->error) {
                if (errorBlock)
                    errorBlock(scripted->error);
            } else if (success) {
                success(scripted->location);
            }
            return;
        }
        std::weak_ptr<ZephManager> weak = self.weak_from_this();
        // The lookup's answer is posted back, so the blocks run on the engine as in the scripted
        // case. If the manager is gone by then, neither block is called.
        recommendCountry(self.settings_.resolver,
                         {static_cast<std::int64_t>(zephcore::ZephSmartConnectTag::automatic)},
                         [weak, success, errorBlock](std::shared_ptr<zephcore::ZephCountry> country,
                                                     std::optional<platform::Error> error) {
                             auto manager = weak.lock();
                             if (!manager)
                                 return;
                             manager->onEngine([country, error, success, errorBlock](ZephManager&) {
                                 if (!country) {
                                     if (errorBlock)
                                         errorBlock(error);
                                     return;
                                 }
                                 // The lookup recommends a country, so the location has just that
                                 // field set and names no city or server.
                                 auto location = std::make_shared<zephcore::ZephLocation>();
                                 location->country = country;
                                 if (success)
                                     success(location);
                             });
                         });
    });
}

void ZephManager::updateOnDemandVpnStatus(Completion completion, ErrorBlock errorBlock) {
    onEngine([completion = std::move(completion),
              errorBlock = std::move(errorBlock)](ZephManager& self) {
        // A stored on-demand configuration is enough for success. No session is involved, so the
        // completion gets no session id.
        if (!self.onDemandConfiguration()) {
            if (errorBlock)
                errorBlock(makeError(ZephVPNError::onDemandNotConfigured));
        } else if (completion) {
            completion(std::nullopt);
        }
    });
}

// Builds a new snapshot of the session per call, so details already published or handed to a
// delegate do not change. Call it on the engine, before the session is closed.
std::shared_ptr<const ZephConnectionDetails> ZephManager::details(const Ending* ending) const {
    auto details = std::make_shared<ZephConnectionDetails>();
    if (!session_)
        return details;
    const Session& session = *session_;
    details->protocol = protocolNamed(session.protocols[session.protocolIndex]);
    details->connectionAttempts = session.dials;
    details->connectionMethod = session.method;
    details->sessionId = session.sessionId;
    // Counted from the connect request, so the time spent finding and dialling is included.
    details->timeElapsedSinceConnect = secondsBetween(session.requestedAt, executor_->now());
    details->timeTakenToConnectServer = session.connectSeconds;
    details->timeTakenToFindFastestServer = session.findSeconds;
    // Until the lookup has answered there is no target, and the server fields keep their defaults.
    if (const auto& target = session.target) {
        details->serverIp = target->serverIp;
        details->serverAddress = target->serverAddress;
        details->nasIdentifier = target->nasIdentifier;
        details->city = target->city;
        // Prefers the country's name and falls back to its country field when it has none.
        if (target->country)
            details->country =
                target->country->name ? target->country->name : target->country->country;
        details->isFiltered = target->filtered;
        details->fastestServerFindingMethod = target->findingMethod;
        details->fastestServerFindingApiResponse = target->findingResponse;
    }
    // Without an ending, as for a running or failed attempt, these three fields keep their
    // defaults.
    if (ending) {
        details->disconnectionType = ending->type;
        details->isDisconnectedManually = ending->manual;
        details->isCancelled = ending->cancelled;
    }
    return details;
}

} // namespace zephsdk
