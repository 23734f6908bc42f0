#include "server_addresses.h"

#include "settings_keys.h"

namespace settings {
namespace {

const Setting& settingOf(Server server) {
    switch (server) {
    case Server::Website:
        return key::WebsiteServer;
    case Server::Support:
        return key::SupportServer;
    case Server::UpdateFeed:
        return key::UpdateFeedServer;
    case Server::Downloads:
        return key::DownloadsServer;
    case Server::IpEcho:
        return key::IpEchoServer;
    }
    return key::WebsiteServer;
}

} // namespace

QUrl serverAddress(Server server) {
    return QUrl(read(settingOf(server)).trimmed());
}

} // namespace settings
