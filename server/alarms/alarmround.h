// One alarm round of the application: the periodic checks of every live call, logged-on agent, inbound
// and outbound group, e-mail box and inbound number, the refresh of the unread e-mail alarms, then the
// web-connection and memory checks; the alarms the round raised go to the GUI's alarm list. Nothing while
// the application has no alarm options.
#pragma once

class CAlarmCentre;

void CheckAlarms(CAlarmCentre& centre);
