-- Start-up, loading and exit with almost nothing run: one line printed.
print("ready")
