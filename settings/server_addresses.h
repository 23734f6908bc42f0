#pragma once

#include <QUrl>

// The web addresses the program talks to. Each has a default and can be set
// in section "Servers" of the settings file, so that tests and sites can point
// them elsewhere. Start-up writes none of them.
namespace settings {

enum class Server {
    Website,    // the maker's web site, shown in the session log and the About window
    Support,    // the support page of the Help menu
    UpdateFeed, // base of the release feed and the change logs
    Downloads,  // base of the installer repository
    IpEcho,     // a public page that echoes the caller's address
};

QUrl serverAddress(Server server);

} // namespace settings
