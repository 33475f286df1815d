/* An empty struct: the header declares a type without any state. */
struct MonitorLinkState {};
