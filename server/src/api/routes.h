#pragma once

#include "app/services.h"

#include <httplib.h>

// Each group of endpoints registers its handlers on the server.
namespace veldorn::server::api {

void registerAuthRoutes(httplib::Server& server, Services& services);
void registerWorkspaceRoutes(httplib::Server& server, Services& services);
// Record operations and the catch-up of the changes since a version.
void registerOperationRoutes(httplib::Server& server, Services& services);

// A save holds its body, the stored snapshot's bytes and the framed answer kept for loads, with
// the reader's state on top: measured at about 2.2 times the body at its peak (bench/server), so
// each save reserves 2.5 times its body from the save memory budget before the body is read.
inline constexpr double kSaveMemoryFactor = 2.5;
void registerTeamRoutes(httplib::Server& server, Services& services);
void registerAppointmentRoutes(httplib::Server& server, Services& services);

} // namespace veldorn::server::api
