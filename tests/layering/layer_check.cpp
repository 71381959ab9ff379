// The main program of the layering checks: it is never run. Each check links
// one layer whole with the layers below it, and the link is the check.
int main() { return 0; }
