"""How long the harness waits for what a loaded machine makes slow."""
import time

def wait_for(predicate, timeout, step=0.02):
    """Polls until predicate() is truthy; returns its last value."""
    deadline = time.monotonic() + timeout
    value = predicate()
    while not value and time.monotonic() < deadline:
        time.sleep(step)
        value = predicate()
    return value


# Bounds for events that load stretches: a sanitizer build on a busy 2-core
# machine takes many times its usual few hundred milliseconds.
# None is longer than a minute: what has not come by then will not.
WINDOW_MANAGER_STARTS = 60
WINDOW_APPEARS = 60
PROGRAM_ENDS = 60  # after a key, a close or a lost display; a hang never ends
ANSWER_COMES = 30  # a helper client's answer to one command
