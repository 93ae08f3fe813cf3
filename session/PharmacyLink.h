// PharmacyLink: the window's pharmacy connection, made once at start-up,
// may be lost while the window is up (the pharmacy's server restarted, its
// link cut and back). Before the update button's run and when the class grid
// is entered, the connection is asked whether it still stands (one round
// trip); a lost one is made again, once, with the same settings, and the
// class list is read anew so that the grid shows the rows as they are.
//
// When it cannot be made again, the attach's failure is thrown: it names the
// pharmacy database and the server's cause, as at start-up, and the run log
// gets a line saying so; the connection then counts as not connected, and
// the button says so and why, as for a failure at start-up.
#pragma once

class Session;

namespace PharmacyLink {

// True when the connection had been lost and is back; false when it stands
// (or was never made: that is start-up's to say).
bool restoreIfLost(Session& session);

}  // namespace PharmacyLink
