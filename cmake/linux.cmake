# The Linux desktop edition: the window logic on platform/linux.

# --- Services that need no toolkit: drives, labels, doors (MCI), keys, text,
# trace. A library of their own so that their table tests link without Qt.
# (sources are added here)

# --- The program: windows, timers, tray, menus and pictures on Qt 6.
# (target dorvo-linux is added here)

# --- Table tests of the services.
# (tests/linux is added here)
