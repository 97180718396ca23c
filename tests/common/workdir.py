"""Where an end-to-end test keeps what it saw: a fresh folder per test under
DORVO_E2E_OUT, or under the suite's folder in the temporary directory."""

import os
import shutil
import tempfile


def new_workdir(suite, name):
    root = os.environ.get("DORVO_E2E_OUT", os.path.join(tempfile.gettempdir(), suite))
    path = os.path.join(root, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path
