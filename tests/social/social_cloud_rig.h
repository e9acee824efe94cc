/*
 * Extends TransferCloudRig with the friends, profile and friend request services, so that a test
 * can hold several signed-up users side by side on one development cloud. The services borrow the
 * base's account, documents, functions and prefs, which exist before the constructor body runs.
 */
#pragma once

// One signed-up user's friends, profile and sending services on a
// development cloud.
#include "fixtures/fake_http_server.h"
#include "social/friend_request_notification_service.h"
#include "social/friends_service.h"
#include "social/profile_service.h"
#include "transfer/transfer_cloud_rig.h"

namespace velstrom::testing {

struct SocialCloudRig : TransferCloudRig {
    explicit SocialCloudRig(const QString &origin)
        : TransferCloudRig(origin, FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl())
    {
        // Short enough that the 150 and 200 ms waits in the tests span several intervals.
        documents->setListenInterval(std::chrono::milliseconds(40));
        people = std::make_unique<FriendsService>(
            FriendsService::Deps {account.get(), functions.get(), documents.get(), &prefs});
        profile = std::make_unique<ProfileService>(documents.get(), account.get(), &prefs,
            ProfileEditDeps {files.get(), functions.get(), [this] { return ++imageClock; }});
        requests = std::make_unique<FriendRequestNotificationService>(account.get(), documents.get());
    }
    // Runs before the services below are destroyed, while open calls can still reach them.
    ~SocialCloudRig() { finishOpenCalls({&nam}); }

    // Signs up and saves a profile with these names.
    void join(const QString &displayName, const QString &username)
    {
        signUp();
        runTask(profile->loadForCurrentUser());
        const ProfileResult saved = runTask(profile->saveProfile(QString(), displayName, username));
        if (!saved.ok)
            qFatal("could not save the profile: %s", qPrintable(saved.error));
    }

    std::unique_ptr<FriendsService> people;
    std::unique_ptr<ProfileService> profile;
    std::unique_ptr<FriendRequestNotificationService> requests;
    // Goes up by one per call, so successive image times differ without a real clock.
    qint64 imageClock = 1700000000000;
};

} // namespace velstrom::testing
