"""Where the end-to-end tests find the program and their Wine prefix."""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXE = os.environ.get("DORVO_EXE", os.path.join(ROOT, "build", "win64", "dorvo.exe"))
PREFIX = os.environ.get("DORVO_PREFIX", os.path.join(ROOT, "build", "e2e", "prefix"))
