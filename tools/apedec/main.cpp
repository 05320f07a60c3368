// apedec: the command-line face of the codec (placeholder until its commands land).
int main() { return 2; }
