"""What the program tests share about the processes they start."""


def process_alive(pid):
    """True while pid runs: not gone, and not a zombie left for its new parent to reap."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except FileNotFoundError:
        return False
